// SPDX-License-Identifier: GPL-3.0-or-later
// The sound stream's clock: callbacks that come early or late must not move
// where a time lands on the stream, and a device off the nominal rate is followed.
#include "keying/engine/stream_clock.h"

#include <QTest>

#include <cmath>
#include <random>

class StreamClockTest : public QObject {
    Q_OBJECT
  private slots:
    void jitter_is_smoothed_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("jitter_ms");
        QTest::addColumn<double>("bound_samples");
        QTest::newRow("exact device, 1 ms jitter") << 44100.0 << 1.0 << 8.0;
        QTest::newRow("device 0.5 % fast, 1 ms jitter") << 44320.5 << 1.0 << 8.0;
        QTest::newRow("device 8 % slow, 2 ms jitter") << 40572.0 << 2.0 << 16.0;
    }
    void jitter_is_smoothed()
    {
        QFETCH(double, rate);
        QFETCH(double, jitter_ms);
        QFETCH(double, bound_samples);
        constexpr int FRAMES = 256;
        StreamClock clock(true);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> jitter(0.0, jitter_ms / 1000.0);
        // The device asks for block k at k * FRAMES / rate, up to jitter late.
        double worst = 0.0;
        for (int k = 0; k < 3000; ++k) {
            const double ideal = 10.0 + k * FRAMES / rate;
            clock.block(std::int64_t(k) * FRAMES, FRAMES, ideal + jitter(random));
            if (k < 1500)
                continue; // the loop settles
            // A time between this block and the next lands where the device's
            // own clock puts it, apart from a constant offset: the callbacks'
            // mean lateness (half the jitter), which every time shares.
            const double t = ideal + 0.5 * FRAMES / rate;
            const double expected = k * FRAMES + 0.5 * FRAMES - 0.5 * jitter_ms / 1000.0 * rate;
            worst =
                std::max(worst, std::fabs(static_cast<double>(clock.position_at(t)) - expected));
        }
        QVERIFY2(worst <= bound_samples, qPrintable(QString::number(worst)));
        QVERIFY(std::fabs(clock.rate() - rate) < rate * 0.002);
    }

    void exact_clock_takes_the_times_as_given()
    {
        StreamClock clock(false);
        clock.block(441, 256, 5.0);
        QCOMPARE(clock.position_at(5.0), std::int64_t(441));
        QCOMPARE(clock.position_at(5.01), std::int64_t(441 + 441));
        QCOMPARE(clock.time_at(441 + 44100), 6.0);
    }

    void a_stall_starts_again()
    {
        StreamClock clock(true);
        for (int k = 0; k < 100; ++k)
            clock.block(k * 256, 256, 1.0 + k * 256 / 44100.0);
        // The device stalled for half a second; its next block is placed as read.
        clock.block(100 * 256, 256, 2.0 + 100 * 256 / 44100.0);
        QCOMPARE(clock.position_at(2.0 + 100 * 256 / 44100.0), std::int64_t(100 * 256));
    }

    // A device that rested comes back at the time it is woken, however short
    // the rest, and at the rate measured before it: a card 8 % slow keeps
    // being read as 8 % slow from its first block after the rest. That block
    // plays at once (the card ran dry), a block sooner than blocks asked in
    // steady running, so it counts as asked a block before the wake.
    void a_rest_keeps_the_rate_data()
    {
        QTest::addColumn<double>("rest_s");
        QTest::newRow("10 ms rest") << 0.01;
        QTest::newRow("5 s rest") << 5.0;
    }
    void a_rest_keeps_the_rate()
    {
        QFETCH(double, rest_s);
        constexpr double RATE = 40572.0;
        StreamClock clock(true);
        int k = 0;
        for (; k < 3000; ++k)
            clock.block(std::int64_t(k) * 256, 256, 1.0 + k * 256 / RATE);
        const double woken = 1.0 + k * 256 / RATE + rest_s;
        clock.resync();
        clock.block(std::int64_t(k) * 256, 256, woken);
        const std::int64_t first = std::int64_t(k) * 256;
        QVERIFY(std::llabs(clock.position_at(woken) - (first + 256)) <= 1);
        // 100 ms after the wake: 4057 samples of this card, not 4410.
        QVERIFY(std::llabs(clock.position_at(woken + 0.1) - (first + 256 + 4057)) <= 8);
        // The card refills at once, then asks a block's time apart: the
        // loop sees those blocks on time and the mapping stays put.
        clock.block(first + 256, 256, woken + 0.0001);
        for (int i = 2; i < 200; ++i)
            clock.block(first + i * 256, 256, woken + (i - 1) * 256 / RATE);
        QVERIFY(std::llabs(clock.position_at(woken + 0.1) - (first + 256 + 4057)) <= 8);
    }
};

QTEST_GUILESS_MAIN(StreamClockTest)
#include "stream_clock_test.moc"
