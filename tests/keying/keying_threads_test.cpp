// SPDX-License-Identifier: GPL-3.0-or-later
// The keying engine with its own threads: the lock-free queue under two
// threads, and the whole station on the steady clock with no sound device
// (its silent stream, publisher and paddle reader), keying a letter.
#include "common/clock.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_station.h"
#include "keying/engine/spsc_queue.h"
#include "keying/paddle/paddle_reader.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"

#include <QSignalSpy>
#include <QTest>

#include <thread>

class KeyingThreadsTest : public QObject {
    Q_OBJECT
  private slots:
    void queue_keeps_order_across_threads()
    {
        auto queue = std::make_unique<SpscQueue<long, 64>>();
        constexpr long COUNT = 200000;
        std::thread producer([&] {
            for (long i = 0; i < COUNT; ++i) {
                long value = i;
                while (!queue->push(value))
                    std::this_thread::yield();
            }
        });
        long expected = 0;
        bool in_order = true;
        while (expected < COUNT) {
            long value = -1;
            if (!queue->pop(value)) {
                std::this_thread::yield();
                continue;
            }
            in_order &= value == expected;
            ++expected;
        }
        producer.join();
        QVERIFY(in_order);
        QVERIFY(queue->empty());
    }

    void silent_station_keys_and_decodes_on_its_own()
    {
        SteadyClock steady;
        ScriptedPaddle paddle;
        RecordingAudioOutput audio(nullptr, false);
        KeyingStation station(paddle, audio, steady);
        QVERIFY(!station.on_sound_device());
        KeyingEngine& engine = station.engine();
        // Slow enough that the test's own polling cannot stretch the letter.
        KeyingSettings slow;
        slow.wpm = 10;
        engine.set_settings(slow);
        engine.set_route(KeyingEngine::Route::Decoder);
        QSignalSpy started(&engine, &KeyingEngine::element_started);
        QSignalSpy completed(&engine, &KeyingEngine::character_completed);
        QTRY_VERIFY(station.paddle_reader().present());
        // A dot, then a dash: the letter A.
        paddle.press(true, false);
        QTRY_COMPARE(started.size(), 1);
        paddle.press(false, false);
        QTest::qWait(50);
        paddle.press(false, true);
        QTRY_COMPARE(started.size(), 2);
        paddle.press(false, false);
        QTRY_COMPARE(completed.size(), 1);
        QCOMPARE(completed.at(0).at(0).toString(), QStringLiteral(".-"));
        // Element times are on the steady clock, a dot and its gap apart at least.
        const double gap = started.at(1).at(1).toDouble() - started.at(0).at(1).toDouble();
        QVERIFY(gap >= 2 * 0.12 - 0.001);
    }
};

QTEST_MAIN(KeyingThreadsTest)
#include "keying_threads_test.moc"
