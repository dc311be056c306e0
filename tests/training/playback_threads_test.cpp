// The game's playback threads: they run their bodies, can be stopped in the
// middle of a wait, and are all joined before their owner goes.
#include "training/interruptible_sleeper.h"
#include "training/playback_threads.h"

#include <QTest>

#include <atomic>
#include <chrono>

class PlaybackThreadsTest : public QObject {
    Q_OBJECT
  private slots:
    void body_runs_to_its_end() {
        std::atomic<int> waits{0};
        std::atomic<bool> done{false};
        PlaybackThreads threads(0.0);
        threads.start([&](Sleeper& sleeper) {
            for (int i = 0; i < 3; ++i) {
                sleeper.sleep(10.0); // scaled to nothing
                ++waits;
            }
            done = true;
        });
        QTRY_VERIFY(done.load());
        QTRY_COMPARE(threads.running(), std::size_t(0));
        QCOMPARE(waits.load(), 3);
    }

    // A body stopped in the middle of a long wait skips the rest of its work.
    void stop_cuts_a_wait_short() {
        std::atomic<bool> waiting{false};
        std::atomic<bool> after_wait{false};
        PlaybackThreads threads;
        threads.start([&](Sleeper& sleeper) {
            waiting = true;
            sleeper.sleep(3600.0);
            after_wait = true;
        });
        QTRY_VERIFY(waiting.load());
        threads.stop_and_join_all();
        QVERIFY(!after_wait.load());
        QCOMPARE(threads.count(), std::size_t(0));
    }

    // Stopping only the playbacks started so far; a new one runs normally.
    void stop_all_spares_later_playbacks() {
        std::atomic<bool> first_finished{false};
        std::atomic<bool> second_finished{false};
        PlaybackThreads threads;
        threads.start([&](Sleeper& sleeper) {
            sleeper.sleep(3600.0);
            first_finished = true;
        });
        threads.stop_all();
        threads.start([&](Sleeper& sleeper) {
            sleeper.sleep(0.001);
            second_finished = true;
        });
        QTRY_VERIFY(second_finished.load());
        QTRY_COMPARE(threads.running(), std::size_t(0));
        QVERIFY(!first_finished.load());
    }

    void finished_threads_are_reaped() {
        PlaybackThreads threads(0.0);
        for (int i = 0; i < 20; ++i) {
            threads.start([](Sleeper& sleeper) { sleeper.sleep(1.0); });
            QTRY_COMPARE(threads.running(), std::size_t(0));
        }
        // Each start joins the ones already done.
        QCOMPARE(threads.count(), std::size_t(1));
    }

    void destructor_stops_and_joins() {
        std::atomic<bool> after_wait{false};
        std::atomic<bool> started{false};
        {
            PlaybackThreads threads;
            threads.start([&](Sleeper& sleeper) {
                started = true;
                sleeper.sleep(3600.0);
                after_wait = true;
            });
            QTRY_VERIFY(started.load());
        }
        QVERIFY(!after_wait.load());
    }

    void sleeper_waits_its_length() {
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
