// SPDX-License-Identifier: GPL-3.0-or-later
// No sound device at all (SDL asked for a driver that does not exist): the
// program starts, says the audio is unavailable, works silently (keying is
// decoded, the game plays its questions into nothing) and exits with 0.
#include "audio/sdl_audio_output.h"
#include "common/clock.h"
#include "common/language_manager.h"
#include "decoder/decoder_tab.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_station.h"
#include "keying/engine/operator_settings.h"
#include "keying/reading/character_stream.h"
#include "program_sandbox.h"
#include "support/decoder_controls.h"
#include "support/local_ports.h"
#include "support/scripted_paddle.h"
#include "support/test_environment.h"
#include "watched_process.h"
#include "wiring/platform.h"
#include "wiring/tab_context.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Checks silent operation at two levels. The first two tests use the audio output inside this
// process, once with an unusable driver and once with an unloadable library; the last two start
// real programs in a sandbox and judge them by report, exit code and threads. The driver is chosen
// through an environment variable, which has to be set before the output is opened or the child
// process is started.
const QString NO_DRIVER = QStringLiteral("nonexistent");
}

class NoAudioTest : public QObject {
    Q_OBJECT
  private slots:
    // Wires paddle, engine, character stream and decoder tab together around an output that failed
    // to open, then keys two letters in real time and reads the decoded text.
    void keying_decodes_silently_without_a_device()
    {
        qputenv("SDL_AUDIODRIVER", NO_DRIVER.toUtf8());
        SdlAudioOutput audio;
        QVERIFY(!audio.open());
        QVERIFY(!audio.is_open());
        QVERIFY(!audio.tone_channel_free());

        QTemporaryDir dir;
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        LanguageManager lang(QStringLiteral("en"), source_dir() + QStringLiteral("/languages"));
        ScriptedPaddle paddle;
        SteadyClock clock;
        WallClock wall;
        const Platform platform{paddle, audio, clock, wall};
        // With no device the engine keeps time on the steady clock itself.
        KeyingStation station(paddle, audio, clock);
        // Proves the fallback was taken; otherwise the decoding below would say nothing about
        // running without a device.
        QVERIFY(!station.on_sound_device());
        OperatorSettings operator_settings(settings);
        station.engine().follow(operator_settings);
        CharacterStream characters(station.engine());
        DecoderTab tab(
            TabContext{settings, lang, platform, station.engine(), characters, operator_settings});
        tab.set_shown(true);
        // E (one dot), T (one dash), each followed by a word's silence.
        paddle.press(true, false);
        // The contact is closed only briefly, so that one element is sent and the keyer does not
        // go on repeating it.
        QTest::qWait(30);
        paddle.press(false, false);
        // Waiting for the space matters: a dash sent before the letter had ended would join the
        // dot and decode as A.
        QTRY_COMPARE(DecoderControls(tab).decoded_text(), QStringLiteral("E "));
        paddle.press(false, true);
        QTest::qWait(30);
        paddle.press(false, false);
        QTRY_COMPARE(DecoderControls(tab).decoded_text(), QStringLiteral("E T "));
        // The variable belongs to the whole process, so it is cleared for the tests that follow.
        qunsetenv("SDL_AUDIODRIVER");
    }

    // The sound library itself missing (it is loaded when the device opens,
    // not linked): the output is simply not open, says what is missing, and
    // whatever is asked of it does nothing.
    void a_missing_sound_library_leaves_the_audio_unavailable()
    {
        // A name no system should have, so loading fails whatever is installed.
        const char* missing = "libkestrun-missing-mixer.so.0";
        SdlAudioOutput audio(SdlAudioOutput::REST_CHECK_MS, missing);
        QVERIFY(!audio.open());
        QVERIFY(!audio.is_open());
        // The message has to name the library, so a user can tell which one to install.
        QVERIFY2(audio.open_error().contains(QLatin1String(missing)),
                 qPrintable(audio.open_error()));
        QVERIFY(!audio.tone_channel_free());
        QCOMPARE(audio.stream_frames(), 0);
        // A tone handed to a closed output must be dropped, not queued: the count of held tones
        // stays 0.
        audio.play_tone(Samples(4410, 1000));
        QCOMPARE(audio.tones_held(), 0);
        QString error;
        QVERIFY(!audio.play_clip(QStringLiteral("clip.mp3"), error));
        QVERIFY(!audio.clip_playing());
    }

    // Lets the program start a game at 300 and run for 3 seconds by its own arguments, then reads
    // what it saw from its report.
    void real_start_up_reports_no_audio_and_plays_the_game_silently()
    {
        ProgramSandbox sandbox;
        QProcessEnvironment env = sandbox.environment();
        // Replaces the dummy driver the sandbox sets, which would open successfully and hide the
        // case under test.
        env.insert("SDL_AUDIODRIVER", NO_DRIVER);
        sandbox.write_settings(ProgramSandbox::chat_settings(local_ports::free_port(), QString()));
        WatchedProcess program;
        const QString report_file = sandbox.path("report.json");
        QVERIFY(program.start(RELIABILITY_CLIENT,
                              {"--start-game-at", "300", "--seconds", "3", "--out", report_file},
                              env));
        QVERIFY(program.finish(60000));
        QVERIFY(!program.crashed());
        QCOMPARE(program.exit_code(), 0);
        const QJsonObject report = ProgramSandbox::read_json(report_file);
        QVERIFY(!report.isEmpty());
        // The default is true, so a report without this key fails the test instead of passing as
        // "no audio".
        QCOMPARE(report.value("audio_ok").toBool(true), false);
        QCOMPARE(report.value("audio_label").toString(), QStringLiteral("Audio: unavailable"));
        QString events;
        for (const QJsonObject& line : program.lines())
            events += QJsonDocument(line).toJson(QJsonDocument::Compact) + ' ';
        // On failure the message carries the program's events and error output, since the sandbox
        // and its files are gone afterwards.
        QVERIFY2(report.value("playing_seen").toBool(), qPrintable(events + program.errors()));
    }

    // Runs the program itself without arguments, so it has to be stopped from outside and must
    // turn that into an ordinary exit.
    void real_program_starts_and_exits_0()
    {
        ProgramSandbox sandbox;
        QProcessEnvironment env = sandbox.environment();
        env.insert("SDL_AUDIODRIVER", NO_DRIVER);
        sandbox.write_settings(ProgramSandbox::chat_settings(local_ports::free_port(), QString()));
        WatchedProcess program;
        QVERIFY(program.start(KESTRUN_PROGRAM, {}, env));
        // The named thread is the sign that start-up has got far enough for a terminate request to
        // test a running program.
        QVERIFY(program.wait_for_thread(QStringLiteral("chat network"), 60000));
        program.wait_for([](const QList<QJsonObject>&) { return false; }, 500);
        program.terminate();
        QVERIFY(program.finish(60000));
        QVERIFY(!program.crashed());
        QCOMPARE(program.exit_code(), 0);
    }
};

// The first test builds a widget, so this needs the main function that creates a full application
// object.
QTEST_MAIN(NoAudioTest)
#include "no_audio_test.moc"
