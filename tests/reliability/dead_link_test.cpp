// SPDX-License-Identifier: GPL-3.0-or-later
// Links that die without a word: a chat server or a client stopped with
// SIGSTOP sends no FIN and no RST, and its kernel still answers TCP. The
// real program must go offline once the server it heard pinging falls
// silent, and come back when it wakes; the real server must drop a client
// that stopped answering its pings, so the counts fall.
#include "program_sandbox.h"
#include "raw_chat_client.h"
#include "support/local_ports.h"
#include "watched_process.h"

#include <QJsonObject>
#include <QTest>

#include <chrono>
#include <memory>

#include <signal.h>

namespace {

constexpr int WAIT_MS = 60000;
// A sanitizer build runs the programs several times slower: reconnecting,
// which is work, may take longer; the timers themselves do not.
#ifdef KESTRUN_SANITIZED
constexpr double WORK_SLACK = 3.0;
#else
constexpr double WORK_SLACK = 1.0;
#endif

double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<WatchedProcess> start_server(const ProgramSandbox& sandbox, quint16 port,
                                             const QString& ping_seconds)
{
    auto server = std::make_unique<WatchedProcess>();
    const bool listening =
        server->start(CHAT_SERVER_PROGRAM,
                      {"--port", QString::number(port), "--cert", sandbox.cert_file(), "--key",
                       sandbox.key_file(), "--ping-seconds", ping_seconds},
                      sandbox.environment()) &&
        server->wait_for(
            [](const QList<QJsonObject>& lines) {
                for (const QJsonObject& line : lines)
                    if (line.value("text").toString().contains("listening on"))
                        return true;
                return false;
            },
            WAIT_MS);
    return listening ? std::move(server) : nullptr;
}

// The time of the program's first status `key` after `after`, or -1.
double status_after(WatchedProcess& client, const QString& key, double after, int timeout_ms)
{
    double at = -1;
    client.wait_for(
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
        timeout_ms);
    return at;
}

int cw_room_count(const QString& rooms)
{
    const QString head = QStringLiteral("\"CW Room\": ");
    const qsizetype at = rooms.indexOf(head);
    return at < 0 ? -1 : rooms.mid(at + head.size()).section(',', 0, 0).toInt();
}

} // namespace

class DeadLinkTest : public QObject {
    Q_OBJECT
  private slots:
    void stopped_server_takes_the_program_offline_and_back();
    void stopped_program_is_dropped_by_the_server();
};

void DeadLinkTest::stopped_server_takes_the_program_offline_and_back()
{
    ProgramSandbox sandbox;
    QVERIFY(sandbox.make_certificate());
    const quint16 port = local_ports::free_port();
    auto server = start_server(sandbox, port, "5");
    QVERIFY(server);
    sandbox.write_settings(ProgramSandbox::chat_settings(port, sandbox.ca_file()));
    WatchedProcess client;
    QVERIFY(client.start(RELIABILITY_CLIENT, {"--tab", "3"}, sandbox.environment()));
    QVERIFY(status_after(client, "online", 0, WAIT_MS) > 0);
    // Online long enough to have been pinged (every 5 s).
    QTest::qWait(6000);

    const double stopped = now_ms();
    QCOMPARE(kill(static_cast<pid_t>(server->pid()), SIGSTOP), 0);
    const double offline = status_after(client, "offline", stopped, WAIT_MS);
    QVERIFY(offline > 0);
    const double continued = now_ms();
    QCOMPARE(kill(static_cast<pid_t>(server->pid()), SIGCONT), 0);
    const double online = status_after(client, "online", continued, WAIT_MS);
    QVERIFY(online > 0);
    qInfo("offline %.1f s after the server stopped; online %.1f s after it went on",
          (offline - stopped) / 1000, (online - continued) / 1000);
    // The last ping came at most 5 s before the stop, so 25 s after it lies
    // within 25 s of the stop; one more second for a loaded machine.
    QVERIFY2(offline - stopped <= 26000, qPrintable(QString::number(offline - stopped)));
    // The program tries every 2 s; the connection itself takes moments.
    QVERIFY2(online - continued <= 4000 * WORK_SLACK,
             qPrintable(QString::number(online - continued)));

    client.terminate();
    QVERIFY(client.finish(30000));
    server->terminate();
    server->finish(10000);
}

void DeadLinkTest::stopped_program_is_dropped_by_the_server()
{
    ProgramSandbox sandbox;
    QVERIFY(sandbox.make_certificate());
    const quint16 port = local_ports::free_port();
    auto server = start_server(sandbox, port, "10");
    QVERIFY(server);
    sandbox.write_settings(ProgramSandbox::chat_settings(port, sandbox.ca_file()));
    RawChatClient observer(sandbox.ca_file());
    observer.open(port);
    QTRY_COMPARE_WITH_TIMEOUT(cw_room_count(observer.last_rooms()), 1, WAIT_MS);
    WatchedProcess client;
    QVERIFY(client.start(RELIABILITY_CLIENT, {"--tab", "3"}, sandbox.environment()));
    QTRY_COMPARE_WITH_TIMEOUT(cw_room_count(observer.last_rooms()), 2, WAIT_MS);

    const double stopped = now_ms();
    QCOMPARE(kill(static_cast<pid_t>(client.pid()), SIGSTOP), 0);
    QTRY_COMPARE_WITH_TIMEOUT(cw_room_count(observer.last_rooms()), 1, WAIT_MS);
    const double dropped = now_ms();
    qInfo("dropped %.1f s after the program stopped", (dropped - stopped) / 1000);
    // 30 s of silence after its last pong, which came at most 10 s before.
    QVERIFY2(dropped - stopped <= 40000, qPrintable(QString::number(dropped - stopped)));
    QVERIFY(observer.is_connected());

    kill(static_cast<pid_t>(client.pid()), SIGCONT);
    client.terminate();
    client.finish(30000);
    server->terminate();
    server->finish(10000);
}

QTEST_GUILESS_MAIN(DeadLinkTest)
#include "dead_link_test.moc"
