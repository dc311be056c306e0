// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/manual_clock.h"
#include "support/recording_audio_output.h"
#include "training/morse_player.h"
#include "training/sleeper.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Waits by moving the test's clock, and keeps every length it was asked for.
class ClockSleeper final : public Sleeper {
  public:
    explicit ClockSleeper(ManualClock& time) : clock(time) {}
    void sleep(double seconds) override
    {
        waits.push_back(seconds);
        clock.advance(seconds);
    }
    std::vector<double> waits;

  private:
    ManualClock& clock;
};

constexpr double START = 1000.0;

// The recorded tones as Morse: "." or "-" by length, and a space where the
// silence before a tone is longer than the one-unit gap inside a character.
QString pattern(const std::vector<RecordingAudioOutput::Tone>& tones, double unit)
{
    QString text;
    double previous_end = -1.0;
    for (const auto& tone : tones) {
        const double length = tone.samples.size() / double(AudioOutput::SAMPLE_RATE);
        if (previous_end >= 0.0 && tone.time - previous_end > 1.5 * unit)
            text += QLatin1Char(' ');
        text += length > 2 * unit ? QLatin1Char('-') : QLatin1Char('.');
        previous_end = tone.time + length;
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

    void timing_in_units()
    {
        QFETCH(QString, text);
        QFETCH(int, units);
        QFETCH(QString, tones);
        const PlaybackSettings settings{0.06, 700, 0.5, {}};
        ManualClock clock(START);
        RecordingAudioOutput audio(&clock);
        ClockSleeper sleeper(clock);

        MorsePlayer::play_morse(text, settings, audio, sleeper);

        QVERIFY(std::abs(clock.now() - START - units * settings.unit) < 1e-9);
        QCOMPARE(pattern(audio.tones(), settings.unit), tones);
        if (units == 0)
            QVERIFY(sleeper.waits.empty());
    }

    // Each wait is handed over as its own value (d, then u; 4u after the
    // character), formed as u * 3 and u * 4: the trainer truncates exactly these.
    void waits_handed_to_the_sleeper()
    {
        const double u = 1.2 / 12;
        ManualClock clock(START);
        RecordingAudioOutput audio(&clock);
        ClockSleeper sleeper(clock);
        MorsePlayer::play_morse("ET", {u, 700, 0.5, {}}, audio, sleeper);
        const std::vector<double> expected = {u, u, u * 4, u * 3, u, u * 4};
        QCOMPARE(sleeper.waits, expected);

        std::vector<int> ms;
        for (double wait : sleeper.waits)
            ms.push_back(MillisecondSleeper::whole_ms(wait));
        const std::vector<int> truncated = {99, 99, 399, 300, 99, 399};
        QCOMPARE(ms, truncated);
    }

    void tones_start_one_unit_after_the_previous_ends()
    {
        const double u = 0.06;
        ManualClock clock(START);
        RecordingAudioOutput audio(&clock);
        ClockSleeper sleeper(clock);
        MorsePlayer::play_morse("AR", {u, 700, 0.5, {}}, audio, sleeper);
        const auto tones = audio.tones();
        const std::vector<double> starts_in_units = {0, 2, 10, 12, 16};
        QCOMPARE(tones.size(), starts_in_units.size());
        for (std::size_t i = 0; i < tones.size(); ++i)
            QVERIFY(std::abs(tones[i].time - START - starts_in_units[i] * u) < 1e-9);
    }

    void whole_ms_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("ms");
        const double u12 = 1.2 / 12;
        QTest::newRow("12 WPM unit truncates to 99") << u12 << 99;
        QTest::newRow("12 WPM 3u is 300") << u12 * 3 << 300;
        QTest::newRow("12 WPM 4u truncates to 399") << u12 * 4 << 399;
        QTest::newRow("20 WPM unit") << 1.2 / 20 << 60;
        QTest::newRow("20 WPM 3u") << 1.2 / 20 * 3 << 180;
        QTest::newRow("20 WPM 4u") << 1.2 / 20 * 4 << 240;
        QTest::newRow("clip poll") << 0.01 << 10;
        QTest::newRow("under a millisecond") << 0.0009 << 0;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("negative") << -0.5 << 0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
        QTest::newRow("huge") << 1e300 << std::numeric_limits<int>::max();
    }

    void whole_ms()
    {
        QFETCH(double, seconds);
        QFETCH(int, ms);
        QCOMPARE(MillisecondSleeper::whole_ms(seconds), ms);
    }

    void sample_counts_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("samples");
        QTest::newRow("7 WPM dash truncates") << 1.2 / 7 * 3 << 22679;
        QTest::newRow("50 WPM dot") << 1.2 / 50 << 1058;
        QTest::newRow("5 WPM dash, the longest") << 1.2 / 5 * 3 << 31752;
        QTest::newRow("20 WPM dot") << 0.06 << 2646;
    }

    void sample_counts()
    {
        QFETCH(double, duration);
        QFETCH(int, samples);
        RecordingAudioOutput audio;
        MorsePlayer::play_single_tone(audio, duration, 700, 0.5);
        QCOMPARE(audio.tones().size(), std::size_t(1));
        QCOMPARE(int(audio.tones().front().samples.size()), samples);
    }

    void played_dash_at_7_wpm_has_truncated_length()
    {
        ManualClock clock(START);
        RecordingAudioOutput audio(&clock);
        ClockSleeper sleeper(clock);
        MorsePlayer::play_morse("T", {1.2 / 7, 700, 0.5, {}}, audio, sleeper);
        QCOMPARE(audio.tones().size(), std::size_t(1));
        QCOMPARE(audio.tones().front().samples.size(), std::size_t(22679));
    }

    void tone_has_the_given_frequency_and_volume()
    {
        RecordingAudioOutput audio;
        MorsePlayer::play_single_tone(audio, 0.5, 600, 0.25);
        const Samples samples = audio.tones().front().samples;
        QCOMPARE(samples.front(), std::int16_t(0));
        const int peak = *std::max_element(samples.begin(), samples.end());
        QVERIFY(peak <= int(0.25 * 32767) && peak >= int(0.25 * 32767) - 5);
        // 600 Hz for half a second: 300 periods, two crossings each.
        QVERIFY(std::abs(zero_crossings(samples) - 600) <= 2);
    }

    void volume_zero_is_silence_of_full_length_and_same_timing()
    {
        ManualClock clock(START);
        RecordingAudioOutput audio(&clock);
        ClockSleeper sleeper(clock);
        MorsePlayer::play_morse("K", {0.06, 700, 0.0, {}}, audio, sleeper);
        const auto tones = audio.tones();
        QCOMPARE(tones.size(), std::size_t(3));
        const std::vector<std::size_t> lengths = {7938, 2646, 7938};
        for (std::size_t i = 0; i < tones.size(); ++i) {
            QCOMPARE(tones[i].samples.size(), lengths[i]);
            QVERIFY(std::all_of(tones[i].samples.begin(), tones[i].samples.end(),
                                [](std::int16_t s) { return s == 0; }));
        }
        QVERIFY(std::abs(clock.now() - START - 14 * 0.06) < 1e-9);
    }

    void without_audio_the_waits_are_the_same()
    {
        const PlaybackSettings settings{0.06, 700, 0.5, {}};
        ManualClock open_clock(START), closed_clock(START);
        RecordingAudioOutput open_audio(&open_clock), closed_audio(&closed_clock, false);
        ClockSleeper with_sound(open_clock), without_sound(closed_clock);
        MorsePlayer::play_morse("QTH", settings, open_audio, with_sound);
        MorsePlayer::play_morse("QTH", settings, closed_audio, without_sound);
        QVERIFY(closed_audio.tones().empty());
        QCOMPARE(without_sound.waits, with_sound.waits);
    }

    void tones_too_short_for_one_sample_are_skipped()
    {
        RecordingAudioOutput audio;
        MorsePlayer::play_single_tone(audio, 0.0, 700, 0.5);
        MorsePlayer::play_single_tone(audio, 1.0 / 88200, 700, 0.5);
        MorsePlayer::play_single_tone(audio, -1.0, 700, 0.5);
        QVERIFY(audio.tones().empty());
    }
};

QTEST_APPLESS_MAIN(MorsePlayerTest)
#include "morse_player_test.moc"
