// SPDX-License-Identifier: GPL-3.0-or-later
// The program started and sent SIGTERM at all sorts of moments (while its
// chat reconnects, while it connects, while online, during a game playback):
// it must end by itself with exit code 0 every time. bench/fault_bench runs
// 100 cycles.
#include "start_exit_cycles.h"

#include <QTest>

class StartExitTest : public QObject {
    Q_OBJECT
  private slots:
    void exit_code_0_every_time()
    {
        const int cycles = 8;
        const StartExitCycles::Result r = StartExitCycles::run(cycles);
        for (const StartExitCycles::Cycle& c : r.cycles)
            qInfo("%-12s exit %d%s, %.0f ms after the signal", qPrintable(c.kind), c.exit_code,
                  c.crashed ? " (crashed)" : "", c.quit_ms);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.cycles.size(), cycles);
        for (const StartExitCycles::Cycle& c : r.cycles) {
            QVERIFY2(c.ended && !c.crashed, qPrintable(c.kind));
            QCOMPARE(c.exit_code, 0);
        }
    }
};

QTEST_GUILESS_MAIN(StartExitTest)
#include "start_exit_test.moc"
