// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/tone.h"
#include "training/morse_player.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr double RATE = AudioOutput::SAMPLE_RATE;

struct Run {
    std::size_t start;
    std::size_t length;
};

// The tones of a sound: runs of non-zero samples parted by more zeros than a
// tone's own zero crossings ever make.
std::vector<Run> runs(const Samples& samples)
{
    std::vector<Run> found;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) {
            ++zeros;
            continue;
        }
        if (found.empty() || zeros > 64)
            found.push_back({i, 0});
        found.back().length = i + 1 - found.back().start;
        zeros = 0;
    }
    return found;
}

// The tones as Morse: "." or "-" by length, a space where the silence before
// a tone is longer than the one-unit gap inside a character.
QString pattern(const Samples& samples, double unit)
{
    QString text;
    std::size_t previous_end = 0;
    for (const Run& run : runs(samples)) {
        if (!text.isEmpty() && double(run.start - previous_end) > 1.5 * unit * RATE)
            text += QLatin1Char(' ');
        text += double(run.length) > 2 * unit * RATE ? QLatin1Char('-') : QLatin1Char('.');
        previous_end = run.start + run.length;
    }
    return text;
}

int zero_crossings(const Samples& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    return crossings;
}

} // namespace

class MorsePlayerTest : public QObject {
    Q_OBJECT

  private slots:
    void timing_in_units_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("tones");
        QTest::newRow("E") << "E" << 6 << ".";
        QTest::newRow("Q") << "Q" << 18 << "--.-";
        QTest::newRow("QTH") << "QTH" << 38 << "--.- - ....";
        QTest::newRow("AR is two characters, not +") << "AR" << 22 << ".- .-.";
        QTest::newRow("K") << "K" << 14 << "-.-";
        QTest::newRow("lower case") << "qth" << 38 << "--.- - ....";
        QTest::newRow("unknown characters add nothing") << "Q!T H#" << 38 << "--.- - ....";
        QTest::newRow("punctuation") << "?" << 20 << "..--..";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("nothing of the table") << "!# \u00e9" << 0 << "";
    }

    // The sound lasts to the end of the silence after its last character.
    void timing_in_units()
    {
        QFETCH(QString, text);
        QFETCH(int, units);
        QFETCH(QString, tones);
        const PlaybackSettings settings{0.06, 700, 0.5, {}};

        const SpacedSound sound = MorsePlayer::render(text, settings);

        QVERIFY(std::abs(sound.seconds - units * settings.unit) < 1e-9);
        QCOMPARE(sound.samples.size(), std::size_t(sound.seconds * RATE));
        QCOMPARE(pattern(sound.samples, settings.unit), tones);
    }

    // Every tone is the single tone of its length, sample for sample, and
    // starts where the lengths before it add up to: one unit after the
    // previous tone, five after the previous character.
    void tones_are_single_tones_placed_on_the_sample_clock_data()
    {
        QTest::addColumn<double>("unit");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<double>("volume");
        QTest::newRow("20 WPM") << 1.2 / 20 << 700 << 0.5;
        QTest::newRow("12 WPM, a unit not exact in binary") << 1.2 / 12 << 600 << 0.8;
        QTest::newRow("7 WPM, a truncated dash") << 1.2 / 7 << 440 << 1.0;
        QTest::newRow("50 WPM") << 1.2 / 50 << 1000 << 0.3;
    }

    void tones_are_single_tones_placed_on_the_sample_clock()
    {
        QFETCH(double, unit);
        QFETCH(int, frequency);
        QFETCH(double, volume);
        const SpacedSound sound = MorsePlayer::render("AR", {unit, frequency, volume, {}});

        const std::vector<double> starts_in_units = {0, 2, 10, 12, 16};
        const std::vector<double> lengths_in_units = {1, 3, 1, 3, 1};
        Samples expected(sound.samples.size(), 0);
        double t = 0;
        for (std::size_t i = 0; i < starts_in_units.size(); ++i) {
            const double length = lengths_in_units[i] == 1 ? unit : unit * 3;
            // The gaps as they add up: one unit inside a character, five after it.
            if (i > 0)
                t += i == 2 ? unit + unit * 4 : unit;
            QVERIFY(std::abs(t - starts_in_units[i] * unit) < 1e-9);
            const Samples tone = *synthesize_tone(frequency, length, volume);
            std::copy(tone.begin(), tone.end(),
                      expected.begin() + static_cast<std::ptrdiff_t>(t * RATE));
            t += length;
        }
        QVERIFY(sound.samples == expected);
    }

    void sample_counts_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("samples");
        QTest::newRow("7 WPM dash truncates") << 1.2 / 7 * 3 << 22679;
        QTest::newRow("50 WPM dot") << 1.2 / 50 << 1058;
        QTest::newRow("5 WPM dash, the longest") << 1.2 / 5 * 3 << 31752;
        QTest::newRow("20 WPM dot") << 0.06 << 2646;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("under one sample") << 1.0 / 88200 << 0;
        QTest::newRow("negative") << -1.0 << 0;
    }

    void sample_counts()
    {
        QFETCH(double, duration);
        QFETCH(int, samples);
        QCOMPARE(int(MorsePlayer::single_tone(duration, 700, 0.5).size()), samples);
    }

    void tone_has_the_given_frequency_and_volume()
    {
        const Samples samples = MorsePlayer::single_tone(0.5, 600, 0.25);
        QCOMPARE(samples.front(), std::int16_t(0));
        const int peak = *std::max_element(samples.begin(), samples.end());
        QVERIFY(peak <= int(0.25 * 32767) && peak >= int(0.25 * 32767) - 5);
        // 600 Hz for half a second: 300 periods, two crossings each.
        QVERIFY(std::abs(zero_crossings(samples) - 600) <= 2);
    }

    void volume_zero_is_silence_of_full_length()
    {
        const SpacedSound sound = MorsePlayer::render("K", {0.06, 700, 0.0, {}});
        QVERIFY(std::abs(sound.seconds - 14 * 0.06) < 1e-9);
        QCOMPARE(sound.samples.size(), std::size_t(sound.seconds * RATE));
        QVERIFY(std::all_of(sound.samples.begin(), sound.samples.end(),
                            [](std::int16_t s) { return s == 0; }));
    }
};

QTEST_APPLESS_MAIN(MorsePlayerTest)
#include "morse_player_test.moc"
