// SPDX-License-Identifier: GPL-3.0-or-later
// The real kestrun program, started as operators start it: the paddle is the
// stand-in hidapi library (loaded in front of the real one) following a
// script, and the speakers are SDL's disk driver. What comes out of the
// "speakers" must be the keyed dot and dash, timed and pitched as set, and a
// held paddle must give an exact rhythm whatever the window's thread does.
#include "raw_audio.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Starts the program with the paddle script, the extra environment and the
// stored settings ("key=value" lines) given; its sound goes to speakers.raw in
// dir.
void start_program(QProcess& program, const QTemporaryDir& dir, const QByteArray& paddle,
                   const QProcessEnvironment& extra = {}, const QByteArray& stored = {})
{
    if (!stored.isEmpty()) {
        QVERIFY(QDir(dir.path()).mkpath("config/kestrun"));
        QFile store(dir.filePath("config/kestrun/Quorvel.conf"));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write("[General]\n" + stored);
    }
    const QString script = dir.filePath("paddle.txt");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(paddle);
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The disk driver on its own sleeps whole milliseconds between blocks and
    // runs 16 % fast, more or less with the machine's load: paced as a card
    // is, the stream's clock measures a steady rate, as with a real device.
    env.insert("LD_PRELOAD", QStringLiteral(FAKE_HIDAPI_LIBRARY ":" DISK_AUDIO_SHIM));
    env.insert("DISK_AUDIO_REAL_TIME", "1");
    env.insert("FAKE_HIDAPI_SCRIPT", script);
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", dir.filePath("speakers.raw"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert(extra);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(KESTRUN_BINARY, {});
    QVERIFY(program.waitForStarted());
}

void stop_program(QProcess& program)
{
    program.terminate(); // SIGTERM: the program quits its event loop
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}
} // namespace

class ProgramKeyingTest : public QObject {
    Q_OBJECT
  private slots:
    // The dot paddle held at 20 WPM: dot after dot, each exactly one unit long
    // (2,646 samples) and starting exactly two units after the one before, to
    // the sample, also while the window's thread is held for 100 ms at every
    // element: the rhythm is made in the sound stream. Held for 4 s, so that a
    // program slow to start (a sanitizer build) still keys a second of it.
    void held_paddle_keeps_the_rhythm_to_the_sample_data()
    {
        QTest::addColumn<int>("stall_ms");
        QTest::newRow("window free") << 0;
        QTest::newRow("window held 100 ms per element") << 100;
    }

    void held_paddle_keeps_the_rhythm_to_the_sample()
    {
        QFETCH(int, stall_ms);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment extra;
        extra.insert("KESTRUN_GUI_STALL_MS", QString::number(stall_ms));
        QProcess program;
        start_program(program, dir, "0 plug\n2000 1 0\n6000 0 0\n", extra);
        const QString audio = dir.filePath("speakers.raw");
        // The held paddle's dots and the second of silence after them, written out.
        const auto dots_played = [&audio] {
            const std::vector<std::int16_t> samples = read_raw_samples(audio);
            const std::vector<RawTone> tones = split_tones(samples);
            return tones.size() >= 7 &&
                   static_cast<long>(samples.size()) > tones.back().start + 44100;
        };
        QTRY_VERIFY_WITH_TIMEOUT(dots_played(), 60000);
        stop_program(program);

        const std::vector<RawTone> tones = split_tones(read_raw_samples(audio));
        // About 33 in the 4 s; a loaded machine can leave the card dry for a
        // while, so the count is loose: it only catches a paddle left down.
        QVERIFY2(tones.size() >= 7 && tones.size() <= 60,
                 qPrintable(QString::number(tones.size())));
        for (std::size_t i = 0; i < tones.size(); ++i) {
            QVERIFY2(qAbs(tones[i].length - 2646) <= 1,
                     qPrintable(QString::number(tones[i].length)));
            if (i > 0) {
                const long interval = tones[i].start - tones[i - 1].start;
                QVERIFY2(qAbs(interval - 5292) <= 1, qPrintable(QString::number(interval)));
            }
        }
    }

    void keyed_dot_and_dash_come_out_of_the_speakers()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Plugged at once; a dot tapped at 2.0 s, a dash at 2.4 s (20 WPM),
        // well after the window is up even on a loaded machine.
        QProcess program;
        start_program(program, dir, "0 plug\n2000 1 0\n2030 0 0\n2400 0 1\n2430 0 0\n");
        const QString audio = dir.filePath("speakers.raw");
        // Until both tones have been played out and followed by silence: a
        // sanitizer build on a loaded machine gets there seconds later.
        const auto both_tones_played = [&audio] {
            const std::vector<std::int16_t> samples = read_raw_samples(audio);
            const std::vector<RawTone> tones = split_tones(samples);
            return tones.size() >= 2 &&
                   static_cast<long>(samples.size()) > tones[1].start + tones[1].length + 4410;
        };
        QTRY_VERIFY_WITH_TIMEOUT(both_tones_played(), 60000);
        stop_program(program);

        const std::vector<RawTone> tones = split_tones(read_raw_samples(audio));
        QString found;
        for (const RawTone& tone : tones)
            found += QStringLiteral("[at %1: %2 samples, peak %3, %4 Hz] ")
                         .arg(tone.start)
                         .arg(tone.length)
                         .arg(tone.peak)
                         .arg(tone.frequency());
        QVERIFY2(tones.size() == 2, qPrintable(found));
        QVERIFY2(qAbs(tones[0].length - 2646) <= 1, qPrintable(QString::number(tones[0].length)));
        QVERIFY2(qAbs(tones[1].length - 7938) <= 1, qPrintable(QString::number(tones[1].length)));
        for (const RawTone& tone : tones) {
            QVERIFY2(qAbs(tone.frequency() - 700.0) < 20.0,
                     qPrintable(QString::number(tone.frequency())));
            QVERIFY2(tone.peak > 16300 && tone.peak <= 16383,
                     qPrintable(QString::number(tone.peak)));
        }
        // The dash starts about 400 ms after the dot (loose, as a loaded
        // machine can leave the card dry for a while).
        const double gap_s = (tones[1].start - tones[0].start) / 44100.0;
        QVERIFY2(gap_s > 0.3 && gap_s < 0.55, qPrintable(QString::number(gap_s)));
    }

    // A keyer mode chosen in the stored settings keys the real program. Iambic
    // B: dash pressed, dot added 30 ms later, both let go 270 ms after the
    // dash inside the dot that starts at 240 ms: dash, dot and one more dash,
    // each of its exact length and one unit apart. Straight key: each tone
    // lasts as long as the paddle was held, the short one short.
    void keyer_modes_come_out_of_the_speakers_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("paddle");
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<bool>("clocked");
        QTest::newRow("iambic_b") << QByteArray("iambic_b")
                                  << QByteArray("0 plug\n2000 0 1\n2030 1 1\n2270 0 0\n")
                                  << QList<int>{7938, 2646, 7938} << true;
        // Held 137 ms and 45 ms.
        QTest::newRow("straight") << QByteArray("straight")
                                  << QByteArray("0 plug\n2000 1 0\n2137 0 0\n2400 1 0\n2445 0 0\n")
                                  << QList<int>{6042, 1985} << false;
    }
    void keyer_modes_come_out_of_the_speakers()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, paddle);
        QFETCH(QList<int>, lengths);
        QFETCH(bool, clocked);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess program;
        start_program(program, dir, paddle, {}, "wpm=20\nkeyer_mode=" + mode + "\n");
        const QString audio = dir.filePath("speakers.raw");
        const auto all_played = [&audio, &lengths] {
            const std::vector<std::int16_t> samples = read_raw_samples(audio);
            const std::vector<RawTone> tones = split_tones(samples);
            return tones.size() >= std::size_t(lengths.size()) &&
                   static_cast<long>(samples.size()) >
                       tones.back().start + tones.back().length + 22050;
        };
        QTRY_VERIFY_WITH_TIMEOUT(all_played(), 60000);
        stop_program(program);

        const std::vector<RawTone> tones = split_tones(read_raw_samples(audio));
        QString found;
        for (const RawTone& tone : tones)
            found += QStringLiteral("[at %1: %2 samples] ").arg(tone.start).arg(tone.length);
        QVERIFY2(tones.size() == std::size_t(lengths.size()), qPrintable(found));
        // Clocked elements to the sample. A held one is as long as the paddle
        // was held on the steady clock, turned into samples at the rate the
        // stream runs: a loaded machine can leave the card dry for a while,
        // so the length is loose here; the keying engine's own tests hold it
        // to the sample on an exact clock.
        for (std::size_t i = 0; i < tones.size(); ++i) {
            const int tolerance = clocked ? 1 : lengths[int(i)] * 15 / 100;
            QVERIFY2(qAbs(tones[i].length - lengths[int(i)]) <= tolerance, qPrintable(found));
            const long gap =
                i > 0 ? tones[i].start - (tones[i - 1].start + tones[i - 1].length) : 0;
            if (clocked && i > 0)
                QVERIFY2(qAbs(gap - 2646) <= 1, qPrintable(found));
        }
    }
};

QTEST_GUILESS_MAIN(ProgramKeyingTest)
#include "program_keying_test.moc"
