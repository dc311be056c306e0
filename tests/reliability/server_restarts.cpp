// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_restarts.h"

#include "program_sandbox.h"
#include "support/local_ports.h"
#include "watched_process.h"

#include <QJsonObject>
#include <QThread>

#include <chrono>
#include <memory>

namespace {

// The limit for a single wait, not a fixed delay: each wait returns as soon as its condition
// holds.
constexpr int WAIT_MS = 30000;

double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The server, listening; several tries, since the port may take a moment to
// be free again after a kill.
std::unique_ptr<WatchedProcess> start_server(const ProgramSandbox& sandbox, quint16 port)
{
    // Each attempt gets a new process object, so output of a failed one cannot satisfy the next. A
    // server that exits at once, with the port still taken, ends its wait early and costs little
    // more than the 100 ms pause. Null after 50 failures.
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto server = std::make_unique<WatchedProcess>();
        if (server->start(CHAT_SERVER_PROGRAM,
                          {"--host", "127.0.0.1", "--port", QString::number(port), "--cert",
                           sandbox.cert_file(), "--key", sandbox.key_file()},
                          sandbox.environment()) &&
            server->wait_for(
                [](const QList<QJsonObject>& lines) {
                    // The server's plain output lines are kept under "text"; seeing this one is
                    // what makes it count as ready.
                    for (const QJsonObject& line : lines)
                        if (line.value("text").toString().contains("listening on"))
                            return true;
                    return false;
                },
                WAIT_MS))
            return server;
        server->finish(1000);
        QThread::msleep(100);
    }
    return nullptr;
}

// The program's first status of that key after the given time; false if none
// came in time.
bool wait_status_after(WatchedProcess& client, const QString& key, double after, double& at)
{
    // The client's lines pile up over all cycles, so without the time limit an "online" from an
    // earlier cycle would match at once. "at" is written only on success.
    return client.wait_for(
        [&](const QList<QJsonObject>& lines) {
            for (const QJsonObject& line : lines) {
                if (line.value("event") == QStringLiteral("status") &&
                    line.value("detail").toString() == key && line.value("at").toDouble() > after) {
                    at = line.value("at").toDouble();
                    return true;
                }
            }
            return false;
        },
        WAIT_MS);
}

} // namespace

ServerRestarts::Result ServerRestarts::run(int cycles)
{
    Result result;
    ProgramSandbox sandbox;
    if (!sandbox.valid() || !sandbox.make_certificate()) {
        result.error = QStringLiteral("no certificate");
        return result;
    }
    // Chosen once and used for every restart, because the program's settings, written below before
    // it starts, name this port.
    const quint16 port = local_ports::free_port();
    std::unique_ptr<WatchedProcess> server = start_server(sandbox, port);
    if (!server) {
        result.error = QStringLiteral("the chat server did not start");
        return result;
    }
    sandbox.write_settings(ProgramSandbox::chat_settings(port, sandbox.ca_file()));
    WatchedProcess client;
    double online = 0, offline = 0;
    if (!client.start(RELIABILITY_CLIENT, {"--tab", "3"}, sandbox.environment()) ||
        !wait_status_after(client, QStringLiteral("online"), 0, online)) {
        result.error = QStringLiteral("the program never came online: ") + client.errors();
        return result;
    }
    for (int i = 0; i < cycles; ++i) {
        // Taken before the kill, so all figures of the cycle share one starting point.
        const double killed = now_ms();
        server->kill();
        // The old server must be gone before the new one tries to bind the same port.
        server->finish(10000);
        server = start_server(sandbox, port);
        Cycle cycle;
        if (!server) {
            result.error = QStringLiteral("the chat server did not start again");
            break;
        }
        // Includes any failed attempts and pauses inside start_server().
        cycle.listening_ms = now_ms() - killed;
        if (!wait_status_after(client, QStringLiteral("offline"), killed, offline) ||
            !wait_status_after(client, QStringLiteral("online"), killed, online)) {
            result.error = QStringLiteral("not online again after restart %1").arg(i + 1);
            // The unfinished cycle is kept with its listening time; its other figures stay at -1.
            result.cycles.append(cycle);
            break;
        }
        cycle.offline_ms = offline - killed;
        cycle.online_ms = online - killed;
        double connecting = -1;
        // Failed attempts show "connecting" too, so the last one before the program came online is
        // taken. With the kill at 1000, offline at 1005, connecting at 1500 and 2600, and online
        // at 2640, connect_ms is 40 and online_ms 1640.
        for (const QJsonObject& line : client.lines()) {
            const double at = line.value("at").toDouble();
            if (line.value("detail") == QStringLiteral("connecting") && at > offline && at < online)
                connecting = at;
        }
        if (connecting >= 0)
            cycle.connect_ms = online - connecting;
        result.cycles.append(cycle);
    }
    // The program is stopped while the server, if there is one, still runs. Its exit code and
    // crash flag are set by finish(), so they are read after it.
    client.terminate();
    client.finish(30000);
    result.exit_code = client.exit_code();
    result.crashed = client.crashed();
    // Null only when the last restart failed.
    if (server) {
        server->terminate();
        server->finish(10000);
    }
    return result;
}
