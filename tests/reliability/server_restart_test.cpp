// SPDX-License-Identifier: GPL-3.0-or-later
// The companion server killed and started again a few times while the real
// program is connected: it must be online again after every restart. The
// times are printed, not judged; bench/fault_bench runs 100 restarts.
#include "server_restarts.h"

#include <QTest>

#include <algorithm>

class ServerRestartTest : public QObject {
    Q_OBJECT
  private slots:
    void online_again_after_every_restart()
    {
        const int restarts = 5;
        const ServerRestarts::Result r = ServerRestarts::run(restarts);
        double worst = 0, worst_connect = 0;
        for (const ServerRestarts::Cycle& c : r.cycles) {
            qInfo("offline after %4.0f ms, listening again after %4.0f ms, online after %5.0f ms "
                  "(connect %4.0f ms)",
                  c.offline_ms, c.listening_ms, c.online_ms, c.connect_ms);
            worst = std::max(worst, c.online_ms);
            worst_connect = std::max(worst_connect, c.connect_ms);
        }
        qInfo("worst: online after %.0f ms; connect %.0f ms", worst, worst_connect);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.cycles.size(), restarts);
        for (const ServerRestarts::Cycle& c : r.cycles)
            QVERIFY(c.online_ms > 0);
        QVERIFY(!r.crashed);
        QCOMPARE(r.exit_code, 0);
    }
};

QTEST_GUILESS_MAIN(ServerRestartTest)
#include "server_restart_test.moc"
