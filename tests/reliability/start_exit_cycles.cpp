// SPDX-License-Identifier: GPL-3.0-or-later
#include "start_exit_cycles.h"

#include "program_sandbox.h"
#include "support/local_ports.h"
#include "watched_process.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>

#include <memory>
#include <random>

namespace {

constexpr int WAIT_MS = 30000;
// Taken in turn by cycle number, so 8 cycles run each kind twice. The names are also compared as
// text in run(), so a renamed kind must be changed there too.
const QStringList KINDS = {"reconnecting", "connecting", "online", "game"};

} // namespace

// One companion server serves all cycles, while the settings and the program are new in each. The
// seed fixes the sequence of delays, so a run can be repeated with the same ones. The first cycle
// that does not come up ends the run, with the cycles so far in the result.
StartExitCycles::Result StartExitCycles::run(int cycles, unsigned seed)
{
    Result result;
    ProgramSandbox sandbox;
    if (!sandbox.valid() || !sandbox.make_certificate()) {
        result.error = QStringLiteral("no certificate");
        return result;
    }
    // The three places the chat may connect to: nothing, a listener that
    // never answers (the kernel completes the TCP handshake for it), and the
    // companion server.
    const quint16 nothing_port = local_ports::free_port();
    // Port 0 lets the system pick a free one, read back with serverPort(). The object has to live
    // until the last cycle, since its port closes with it.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    const quint16 server_port = local_ports::free_port();
    WatchedProcess server;
    // Any first line of output counts as the server being up.
    if (!server.start(CHAT_SERVER_PROGRAM,
                      {"--host", "127.0.0.1", "--port", QString::number(server_port), "--cert",
                       sandbox.cert_file(), "--key", sandbox.key_file()},
                      sandbox.environment()) ||
        !server.wait_for([](const QList<QJsonObject>& lines) { return !lines.isEmpty(); },
                         WAIT_MS)) {
        result.error = QStringLiteral("the chat server did not start");
        return result;
    }

    std::mt19937 random(seed);
    for (int i = 0; i < cycles; ++i) {
        Cycle cycle;
        cycle.kind = KINDS.at(i % KINDS.size());
        // "reconnecting" and "game" both get the port where nothing listens.
        const quint16 port = cycle.kind == "connecting" ? silent.serverPort()
                             : cycle.kind == "online"   ? server_port
                                                        : nothing_port;
        // Written before the program starts, so that it finds this cycle's port.
        sandbox.write_settings(ProgramSandbox::chat_settings(port, sandbox.ca_file()));
        WatchedProcess program;
        const bool game = cycle.kind == "game";
        // Only the driver's client prints a "playing" event; the real program is instead judged to
        // be up by its chat network thread.
        const bool started = game ? program.start(RELIABILITY_CLIENT, {"--start-game-at", "200"},
                                                  sandbox.environment())
                                  : program.start(KESTRUN_PROGRAM, {}, sandbox.environment());
        // Up, and for the game: a question is being played.
        const bool ready =
            started && (game ? program.wait_for(
                                   [](const QList<QJsonObject>& lines) {
                                       for (const QJsonObject& line : lines)
                                           if (line.value("event") == QStringLiteral("playing"))
                                               return true;
                                       return false;
                                   },
                                   WAIT_MS)
                             : program.wait_for_thread(QStringLiteral("chat network"), WAIT_MS));
        // The cycle is recorded with its default values, and the program, if still running, is
        // killed by its destructor.
        if (!ready) {
            result.error = QStringLiteral("run %1 (%2) did not come up").arg(i + 1).arg(cycle.kind);
            result.cycles.append(cycle);
            break;
        }
        // A moment later, different each time: early in start-up, between
        // attempts, in the middle of a playback.
        const int max_delay_ms = game ? 300 : cycle.kind == "reconnecting" ? 2500 : 1500;
        // The condition is never true, so this is a plain delay of 0 up to and including the
        // maximum. Unlike a sleep it keeps reading the program's output, and it returns early if
        // the program ends.
        program.wait_for([](const QList<QJsonObject>&) { return false; },
                         std::uniform_int_distribution<int>(0, max_delay_ms)(random));
        // Started before the signal is sent, so quit_ms covers the whole shutdown.
        QElapsedTimer quitting;
        quitting.start();
        program.terminate();
        // False when the limit passed and the program had to be killed; the exit code and crash
        // flag then describe that kill, not its own exit.
        cycle.ended = program.finish(WAIT_MS);
        cycle.quit_ms = static_cast<double>(quitting.elapsed());
        cycle.exit_code = program.exit_code();
        cycle.crashed = program.crashed();
        result.cycles.append(cycle);
    }
    server.terminate();
    server.finish(10000);
    return result;
}
