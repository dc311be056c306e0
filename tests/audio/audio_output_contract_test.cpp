// SPDX-License-Identifier: GPL-3.0-or-later
// One table of cases run against both audio outputs: SDL2_mixer on SDL's
// dummy driver, as the program plays, and the recorder the tab tests play
// into. A recorder that played what the mixer refuses would let a tab's
// fault through its tests.
#include "audio/sdl_audio_output.h"
#include "support/contract_rows.h"
#include "support/recording_audio_output.h"
#include "support/test_environment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Each row of the table names a case, says whether the output starts open and holds the checks to
// run. contract_data crosses the rows with the two kinds of output, and contract builds the output
// of the fetched kind, opens it if asked and hands it to the row's function. That function sees
// only the AudioOutput interface, so one set of checks holds for both. Output and temporary folder
// are new for every run, so no state passes between cases.
struct OutputCase {
    const char* name;
    bool open;
    std::function<void(AudioOutput& audio, const QTemporaryDir& dir)> run;
};

QString clip(const char* name)
{
    return source_dir() + QStringLiteral("/audios_morse_en/") + QLatin1String(name);
}

// Built once and kept, so an index given out by contract_data still points at the same case when
// contract looks it up.
const std::vector<OutputCase>& contract_rows()
{
    static const std::vector<OutputCase> table = {
        {"closed: nothing plays, and the reason is given once", false,
         [](AudioOutput& audio, const QTemporaryDir&) {
             QVERIFY(!audio.is_open());
             QVERIFY(!audio.tone_channel_free());
             QCOMPARE(audio.stream_frames(), 0);
             audio.play_tone(Samples(441, 1000));
             // Two strings, so that a reason left over from the first refusal cannot pass for one
             // given by the second.
             QString first;
             QString second;
             QVERIFY(!audio.play_clip(clip("A.mp3"), first));
             QVERIFY(!audio.play_clip(clip("B.mp3"), second));
             QCOMPARE(first, QStringLiteral("Audio device not open"));
             QCOMPARE(second, QString());
             QVERIFY(!audio.clip_playing());
         }},
        {"open: a channel is free while nothing sounds", true,
         [](AudioOutput& audio, const QTemporaryDir&) {
             QVERIFY(audio.is_open());
             QVERIFY(audio.tone_channel_free());
         }},
        {"open: a clip file that is not there is refused with a reason", true,
         [](AudioOutput& audio, const QTemporaryDir& dir) {
             QString error;
             // The folder was just created and is empty, so this file cannot exist.
             QVERIFY(!audio.play_clip(dir.filePath(QStringLiteral("none.mp3")), error));
             QVERIFY(!error.isEmpty());
             QVERIFY(!audio.clip_playing());
             // Refusals of an open output are each told.
             QString again;
             QVERIFY(!audio.play_clip(dir.filePath(QStringLiteral("none.mp3")), again));
             QVERIFY(!again.isEmpty());
         }},
        {"open: a folder is not a clip", true,
         [](AudioOutput& audio, const QTemporaryDir& dir) {
             QString error;
             // The path exists, so a check for existence alone would not refuse it.
             QVERIFY(!audio.play_clip(dir.path(), error));
             QVERIFY(!error.isEmpty());
         }},
        {"open: a shipped clip plays, and a second takes its place", true,
         [](AudioOutput& audio, const QTemporaryDir&) {
             QString error;
             QVERIFY2(audio.play_clip(clip("A.mp3"), error), qPrintable(error));
             // Called straight after the first clip starts, without waiting for its end: a busy
             // output has to accept it.
             QVERIFY2(audio.play_clip(clip("B.mp3"), error), qPrintable(error));
             // Polls while events are processed and goes on as soon as the sound ends; 10 seconds
             // is only the limit.
             QTRY_VERIFY_WITH_TIMEOUT(!audio.clip_playing(), 10000);
         }},
    };
    return table;
}

} // namespace

class AudioOutputContractTest : public QObject {
    Q_OBJECT
  private slots:
    void contract_data() { add_contract_rows({"recorder", "sdl"}, contract_rows()); }

    void contract()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        const OutputCase& test_case = contract_rows()[static_cast<std::size_t>(row)];
        // Declared before the output, so it is destroyed after it and the folder outlives anything
        // the output may hold open in it.
        QTemporaryDir dir;
        std::unique_ptr<AudioOutput> audio;
        if (kind == QStringLiteral("sdl")) {
            auto sdl = std::make_unique<SdlAudioOutput>();
            // A failed open returns from the test here, before any check of the row runs.
            if (test_case.open)
                QVERIFY2(sdl->open(), qPrintable(sdl->open_error()));
            audio = std::move(sdl);
        } else {
            // The recorder takes its open state at construction, while the mixer's output stays
            // closed unless open() is called.
            audio = std::make_unique<RecordingAudioOutput>(nullptr, test_case.open);
        }
        // Has to stay last: a failed QVERIFY inside the row returns from its lambda only, and code
        // after this call would still run.
        test_case.run(*audio, dir);
    }
};

// Needs no display, yet provides the application object for the event processing of the timed
// wait.
QTEST_GUILESS_MAIN(AudioOutputContractTest)
#include "audio_output_contract_test.moc"
