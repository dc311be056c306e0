// The real kestrun program, started as operators start it: the paddle is the
// stand-in hidapi library (loaded in front of the real one) following a
// script, and the speakers are SDL's disk driver. What comes out of the
// "speakers" must be the keyed dot and dash, timed and pitched as set.
#include "raw_audio.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ProgramKeyingTest : public QObject {
    Q_OBJECT
private slots:
    void keyed_dot_and_dash_come_out_of_the_speakers()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString script = dir.filePath("paddle.txt");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Plugged at once; a dot tapped at 2.0 s, a dash at 2.4 s (20 WPM),
        // well after the window is up even on a loaded machine.
        file.write("0 plug\n2000 1 0\n2030 0 0\n2400 0 1\n2430 0 0\n");
        file.close();

        const QString audio = dir.filePath("speakers.raw");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", FAKE_HIDAPI_LIBRARY);
        env.insert("FAKE_HIDAPI_SCRIPT", script);
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", audio);
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));

        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.start(KESTRUN_BINARY, {});
        QVERIFY(program.waitForStarted());
        // Until both tones have been played out and followed by silence: a
        // sanitizer build on a loaded machine gets there seconds later.
        const auto both_tones_played = [&audio] {
            const std::vector<std::int16_t> samples = read_raw_samples(audio);
            const std::vector<RawTone> tones = split_tones(samples);
            return tones.size() >= 2 &&
                   static_cast<long>(samples.size()) > tones[1].start + tones[1].length + 4410;
        };
        QTRY_VERIFY_WITH_TIMEOUT(both_tones_played(), 60000);
        program.terminate(); // SIGTERM: the program quits its event loop
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        const std::vector<RawTone> tones = split_tones(read_raw_samples(audio));
        QString found;
        for (const RawTone& tone : tones)
            found += QStringLiteral("[at %1: %2 samples, peak %3, %4 Hz] ")
                         .arg(tone.start).arg(tone.length).arg(tone.peak).arg(tone.frequency());
        QVERIFY2(tones.size() == 2, qPrintable(found));
        QVERIFY2(qAbs(tones[0].length - 2646) <= 1, qPrintable(QString::number(tones[0].length)));
        QVERIFY2(qAbs(tones[1].length - 7938) <= 1, qPrintable(QString::number(tones[1].length)));
        for (const RawTone& tone : tones) {
            QVERIFY2(qAbs(tone.frequency() - 700.0) < 20.0, qPrintable(QString::number(tone.frequency())));
            QVERIFY2(tone.peak > 16300 && tone.peak <= 16383, qPrintable(QString::number(tone.peak)));
        }
        // The dash starts about 300 ms after the dot (disk pacing is only
        // roughly real time, so this is loose).
        const double gap_s = (tones[1].start - tones[0].start) / 44100.0;
        QVERIFY2(gap_s > 0.3 && gap_s < 0.55, qPrintable(QString::number(gap_s)));
    }
};

QTEST_GUILESS_MAIN(ProgramKeyingTest)
#include "program_keying_test.moc"
