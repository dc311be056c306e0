// SPDX-License-Identifier: GPL-3.0-or-later
// Farnsworth spacing as it comes out of the speakers: SDL's disk driver
// writes what the real mixer makes of ten PARIS at 25 characters and 4 words
// per minute, played as the exercises play it, on the keying engine's sample
// clock, and the speed is measured from those samples alone.
#include "app/raw_audio.h"
#include "audio/sdl_audio_output.h"
#include "common/clock.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_settings.h"
#include "keying/engine/keying_station.h"
#include "support/scripted_paddle.h"
#include "training/exercise_sound.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class FarnsworthSoundTest : public QObject {
    Q_OBJECT
  private slots:
    void ten_paris_at_25_over_4_from_the_sound()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString raw = dir.filePath("speakers.raw");
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(raw));
        qputenv("SDL_DISKAUDIODELAY", "0"); // as fast as the mixer goes

        KeyingSettings settings;
        settings.wpm = 25;
        settings.effective_wpm = 4;
        settings.frequency = 700;
        settings.volume = 50;
        QString text;
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("PARIS ");
        // E marks where the eleventh word would begin: the end of the ten.
        text += QStringLiteral("E");
        {
            SdlAudioOutput audio;
            QVERIFY(audio.open());
            SteadyClock steady;
            ScriptedPaddle paddle;
            KeyingStation station(paddle, audio, steady);
            QVERIFY(station.on_sound_device());
            KeyingEngine& engine = station.engine();
            QVERIFY(engine.play_sound_at(ExerciseSound::make(text, settings, {}, 1),
                                         steady.now()) != 0);
            // The device wrote silence before the sound came: wait for the
            // marker and a little silence after it.
            const auto all_played = [&raw] {
                const auto samples = read_raw_samples(raw);
                const auto found = split_tones(samples);
                return found.size() >= 141 &&
                       long(samples.size()) > found.back().start + found.back().length + 4410;
            };
            QTRY_VERIFY_WITH_TIMEOUT(all_played(), 120000);
        }
        const auto tones = split_tones(read_raw_samples(raw));
        QCOMPARE(static_cast<int>(tones.size()), 141);
        const double seconds = (tones.back().start - tones.front().start) / 44100.0;
        const double wpm = 10 * 60.0 / seconds;
        double dot_ms = 0;
        int dots = 0;
        for (const RawTone& tone : tones) {
            if (tone.length < 4000) {
                dot_ms += tone.length * 1000.0 / 44100.0;
                ++dots;
            }
        }
        dot_ms /= dots;
        qInfo("10 x PARIS at 25/4 WPM: %.3f s, %.3f WPM; %d dots of %.2f ms", seconds, wpm, dots,
              dot_ms);
        QVERIFY2(std::fabs(wpm - 4.0) <= 0.1, qPrintable(QString::number(wpm)));
        QCOMPARE(dots, 101);
        QVERIFY2(std::fabs(dot_ms - 48.0) < 0.5, qPrintable(QString::number(dot_ms)));
        for (const RawTone& tone : tones)
            QVERIFY2(std::fabs(tone.frequency() - 700.0) < 20.0,
                     qPrintable(QString::number(tone.frequency())));
    }
};

QTEST_GUILESS_MAIN(FarnsworthSoundTest)
#include "farnsworth_sound_test.moc"
