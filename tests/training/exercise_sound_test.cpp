// SPDX-License-Identifier: GPL-3.0-or-later
// An exercise's item as it is heard in clean conditions: the exercises'
// timing, and every element exactly the single tone of its length.
#include "audio/tone.h"
#include "keying/engine/keying_settings.h"
#include "support/rendered_item.h"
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

KeyingSettings operator_settings(int wpm, int frequency, int volume)
{
    KeyingSettings settings;
    settings.wpm = wpm;
    settings.frequency = frequency;
    settings.volume = volume;
    return settings;
}

} // namespace

class ExerciseSoundTest : public QObject {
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
        const KeyingSettings settings = operator_settings(20, 700, 50);

        const Samples sound = render_item(text, settings);

        const double unit = settings.unit_seconds();
        // The lengths add up in seconds, then fall on a sample.
        QVERIFY2(std::abs(double(sound.size()) - units * unit * RATE) <= 1,
                 qPrintable(QString::number(sound.size())));
        QCOMPARE(pattern(sound, unit), tones);
    }

    // Every tone is the single tone of its length, sample for sample, and
    // starts where the lengths before it add up to: one unit after the
    // previous tone, five after the previous character.
    void tones_are_single_tones_placed_on_the_sample_clock_data()
    {
        QTest::addColumn<int>("wpm");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("volume");
        QTest::newRow("20 WPM") << 20 << 700 << 50;
        QTest::newRow("12 WPM, a unit not exact in binary") << 12 << 600 << 80;
        QTest::newRow("7 WPM, a truncated dash") << 7 << 440 << 100;
        QTest::newRow("50 WPM") << 50 << 1000 << 30;
    }

    void tones_are_single_tones_placed_on_the_sample_clock()
    {
        QFETCH(int, wpm);
        QFETCH(int, frequency);
        QFETCH(int, volume);
        const Samples sound = render_item("AR", operator_settings(wpm, frequency, volume));
        const double unit = 1.2 / wpm;

        const std::vector<double> starts_in_units = {0, 2, 10, 12, 16};
        const std::vector<double> lengths_in_units = {1, 3, 1, 3, 1};
        Samples expected(sound.size(), 0);
        double t = 0;
        for (std::size_t i = 0; i < starts_in_units.size(); ++i) {
            const double length = lengths_in_units[i] == 1 ? unit : unit * 3;
            // The gaps as they add up: one unit inside a character, five after it.
            if (i > 0)
                t += i == 2 ? unit + unit * 4 : unit;
            QVERIFY(std::abs(t - starts_in_units[i] * unit) < 1e-9);
            const Samples tone = *synthesize_tone(frequency, length, volume / 100.0);
            std::copy(tone.begin(), tone.end(),
                      expected.begin() + static_cast<std::ptrdiff_t>(t * RATE));
            t += length;
        }
        QVERIFY(sound == expected);
    }

    // In real conditions the item is the wanted station on a band: the
    // band sounds between its characters, the seed decides the band, and the
    // item keeps its length.
    void conditions_put_the_item_on_a_band()
    {
        const KeyingSettings settings = operator_settings(20, 700, 50);
        BandConditions weak;
        weak.noise = true;
        weak.snr_db = 3;
        const Samples clean = render_item("TT", settings);
        const Samples heard = render_item("TT", settings, weak, 7);
        QCOMPARE(heard.size(), clean.size());
        // The 5-unit gap between the two dashes: silent when clean.
        const auto gap_from = static_cast<std::ptrdiff_t>(0.2 * RATE);
        const auto gap_to = static_cast<std::ptrdiff_t>(0.45 * RATE);
        QVERIFY(std::all_of(clean.begin() + gap_from, clean.begin() + gap_to,
                            [](std::int16_t v) { return v == 0; }));
        QVERIFY(std::count(heard.begin() + gap_from, heard.begin() + gap_to, 0) < 100);
        QVERIFY(render_item("TT", settings, weak, 7) == heard);
        QVERIFY(render_item("TT", settings, weak, 8) != heard);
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
        const Samples sound = render_item("K", operator_settings(20, 700, 0));
        QVERIFY(std::abs(double(sound.size()) - 14 * 0.06 * RATE) <= 1);
        QVERIFY(std::all_of(sound.begin(), sound.end(), [](std::int16_t s) { return s == 0; }));
    }
};

QTEST_APPLESS_MAIN(ExerciseSoundTest)
#include "exercise_sound_test.moc"
