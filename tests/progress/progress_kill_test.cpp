// SPDX-License-Identifier: GPL-3.0-or-later
// A writer of answers killed (SIGKILL) again and again in the middle of its
// writes: after each kill the database passes SQLite's integrity check and
// holds every answer the writer said it stored, plus at most the one it was
// writing.
#include "support/kill_loop.h"

#include <QTemporaryDir>
#include <QTest>

class ProgressKillTest : public QObject {
    Q_OBJECT
  private slots:
    void kills_during_writes_lose_at_most_one_answer()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const KillLoop::Result result =
            KillLoop::run(PROGRESS_WRITER, dir.filePath("progress.sqlite"), 25, 17u);
        qInfo("%d kills, %lld answers confirmed, %lld stored, %d unconfirmed kept", result.kills,
              result.confirmed, result.stored, result.unconfirmed_kept);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.kills, 25);
        QVERIFY(result.confirmed > 25); // the writes were under way at each kill
    }
};

QTEST_GUILESS_MAIN(ProgressKillTest)
#include "progress_kill_test.moc"
