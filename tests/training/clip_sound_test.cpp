// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/sdl_audio_output.h"
#include "support/test_environment.h"
#include "training/clip_player.h"
#include "training/training_morse.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SDL_mixer.h>

#include <cstring>

namespace {

bool loud(std::int16_t sample)
{
    return sample > 1000 || sample < -1000;
}

// How many loud samples the clip holds, decoded by the mixer into the device's
// format without playing it.
long loud_samples_in_clip(const QString& path)
{
    Mix_Chunk* chunk = Mix_LoadWAV(QFile::encodeName(path).constData());
    if (!chunk)
        return -1;
    const auto* samples = reinterpret_cast<const std::int16_t*>(chunk->abuf);
    const long count = long(std::count_if(samples, samples + chunk->alen / 2, loud));
    Mix_FreeChunk(chunk);
    return count;
}

} // namespace

// A shipped clip through the real mixer, written by SDL's disk driver exactly as
// the speakers would receive it.
class ClipSoundTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        QVERIFY(out_dir.isValid());
        raw_path = out_dir.filePath("clip.raw");
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(raw_path));
        // The clip folders are found from the working directory, as when the
        // program is started from the top of the source tree.
        QVERIFY(QDir::setCurrent(source_dir()));
    }

    void shipped_clip_sounds_to_its_end()
    {
        const QString folder = ClipPlayer::clip_folder("en");
        long expected = 0;
        {
            SdlAudioOutput audio;
            QVERIFY(audio.open());
            expected = loud_samples_in_clip(folder + "/interrogacao.mp3");
            // "question mark" is well over a fifth of a second of speech.
            QVERIFY2(expected > AudioOutput::SAMPLE_RATE / 5,
                     qPrintable(QString::number(expected)));

            ClipPlayer::play_recorded_audio(audio, folder, "?");
            QVERIFY(audio.clip_playing());
            // Looked at as the game does, every ClipPlayer::POLL_MS.
            QTRY_VERIFY_WITH_TIMEOUT(!audio.clip_playing(), 20000);
        } // closed right after its end: whatever follows the clip is not written

        QFile raw(raw_path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        std::vector<std::int16_t> samples(std::size_t(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        const long written = long(std::count_if(samples.begin(), samples.end(), loud));
        // The whole clip reached the device before the wait returned (streaming
        // and whole-file decoding may round a few samples differently).
        QVERIFY2(written >= expected * 95 / 100 && written <= expected * 105 / 100,
                 qPrintable(QStringLiteral("%1 of %2").arg(written).arg(expected)));
    }

    // Every item the panel offers, in both sets, decodes through the mixer to
    // speech (the same decoder the music channel streams with).
    void every_selectable_clip_decodes_to_sound()
    {
        SdlAudioOutput audio;
        QVERIFY(audio.open());
        QStringList items;
        for (const auto& entry : training_morse::table())
            items << entry.first;
        items << training_morse::common_groups();
        for (const QString language : {"en", "pt"}) {
            for (const QString& item : items) {
                const QString path =
                    ClipPlayer::clip_folder(language) + "/" + ClipPlayer::base_name(item) + ".mp3";
                const long count = loud_samples_in_clip(path);
                QVERIFY2(count > AudioOutput::SAMPLE_RATE / 10,
                         qPrintable(path + ": " + QString::number(count)));
            }
        }
    }

  private:
    QTemporaryDir out_dir;
    QString raw_path;
};

QTEST_GUILESS_MAIN(ClipSoundTest)
#include "clip_sound_test.moc"
