// SPDX-License-Identifier: GPL-3.0-or-later
// The game's playback threads: they run their bodies, report back on the
// owner's thread, can be stopped in the middle of a wait, and are all joined
// before their owner goes.
#include "training/interruptible_sleeper.h"
#include "training/playback_threads.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

class PlaybackThreadsTest : public QObject {
    Q_OBJECT
  private slots:
    void body_runs_then_reports_on_the_owner_thread()
    {
        int waits = 0; // written by the body, read after the report
        QThread* report_thread = nullptr;
        int reports = 0;
        PlaybackThreads threads(0.0);
        threads.start(
            [&waits](Sleeper& sleeper) {
                for (int i = 0; i < 3; ++i) {
                    sleeper.sleep(10.0); // scaled to nothing
                    ++waits;
                }
            },
            [&] {
                report_thread = QThread::currentThread();
                ++reports;
            });
        QTRY_COMPARE(reports, 1);
        QCOMPARE(report_thread, QThread::currentThread());
        QCOMPARE(waits, 3);
        QTRY_COMPARE(threads.running(), std::size_t(0));
    }

    // A body stopped in the middle of a long wait skips the rest of its work
    // and its report.
    void stop_cuts_a_wait_short()
    {
        std::atomic<bool> waiting{false};
        std::atomic<bool> after_wait{false};
        int reports = 0;
        PlaybackThreads threads;
        threads.start(
            [&](Sleeper& sleeper) {
                waiting = true;
                sleeper.sleep(3600.0);
                after_wait = true;
            },
            [&reports] { ++reports; });
        QTRY_VERIFY(waiting.load());
        threads.stop_and_join_all();
        QCoreApplication::processEvents();
        QVERIFY(!after_wait.load());
        QCOMPARE(reports, 0);
        QCOMPARE(threads.count(), std::size_t(0));
    }

    // Stopping concerns the playbacks started so far; a new one runs normally.
    void stop_all_spares_later_playbacks()
    {
        QStringList reports;
        PlaybackThreads threads;
        threads.start([](Sleeper& sleeper) { sleeper.sleep(3600.0); },
                      [&reports] { reports << QStringLiteral("first"); });
        threads.stop_all();
        threads.start([](Sleeper& sleeper) { sleeper.sleep(0.001); },
                      [&reports] { reports << QStringLiteral("second"); });
        QTRY_COMPARE(reports, QStringList{"second"});
        QTRY_COMPARE(threads.running(), std::size_t(0));
        QCoreApplication::processEvents();
        QCOMPARE(reports, QStringList{"second"});
    }

    void finished_threads_are_reaped()
    {
        int reports = 0;
        PlaybackThreads threads(0.0);
        for (int i = 0; i < 20; ++i) {
            threads.start([](Sleeper& sleeper) { sleeper.sleep(1.0); }, [&reports] { ++reports; });
            QTRY_COMPARE(threads.running(), std::size_t(0));
        }
        // Each start joins the ones already done.
        QCOMPARE(threads.count(), std::size_t(1));
        QTRY_COMPARE(reports, 20);
    }

    void destructor_stops_and_joins()
    {
        std::atomic<bool> after_wait{false};
        std::atomic<bool> started{false};
        {
            PlaybackThreads threads;
            threads.start(
                [&](Sleeper& sleeper) {
                    started = true;
                    sleeper.sleep(3600.0);
                    after_wait = true;
                },
                [] {});
            QTRY_VERIFY(started.load());
        }
        QVERIFY(!after_wait.load());
    }

    // A report posted but not yet run when its owner goes is dropped with it.
    void queued_report_dies_with_its_owner()
    {
        bool reported = false;
        {
            PlaybackThreads threads(0.0);
            threads.start([](Sleeper&) {}, [&reported] { reported = true; });
            // Waits without running events: the report is posted, not delivered.
            while (threads.running() != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QCoreApplication::processEvents();
        QVERIFY(!reported);
    }

    void sleeper_waits_its_length()
    {
        InterruptibleSleeper sleeper(0.5);
        const auto start = std::chrono::steady_clock::now();
        sleeper.sleep(0.04);
        const auto waited = std::chrono::steady_clock::now() - start;
        QVERIFY(waited >= std::chrono::milliseconds(20));
        sleeper.sleep(-1.0); // nothing to wait
        QVERIFY(!sleeper.stopped());
        sleeper.stop();
        QVERIFY(sleeper.stopped());
        QVERIFY_THROWS_EXCEPTION(InterruptibleSleeper::Interrupted, sleeper.sleep(0.0));
    }
};

QTEST_MAIN(PlaybackThreadsTest)
#include "playback_threads_test.moc"
