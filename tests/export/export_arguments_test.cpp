// SPDX-License-Identifier: GPL-3.0-or-later
// The export's arguments as they are read: which command lines ask for an
// export, and what each accepted value becomes (the refused ones are in
// export_program_test, against the real program).
#include "export/export_arguments.h"

#include <QTest>

#include <cmath>

// Checks two steps of reading a command line: deciding whether it asks for an export at all, and
// turning an accepted one into typed options. Each test is a pair, a data method that fills a
// table of rows and a test method that Qt Test runs once per row. Both test methods put a program
// name in front of the row's arguments before calling ExportArguments. The two enum types are
// declared to Qt's meta-type system at global scope, because the table stores its cells by
// meta-type.
Q_DECLARE_METATYPE(SoundFileFormat)
Q_DECLARE_METATYPE(Fist::Kind)

class ExportArgumentsTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test pairs a test with its table by name, the test's name plus _data, so the two must be
    // renamed together.
    void requested_data();
    void requested();
    void values_data();
    void values();
};

void ExportArgumentsTest::requested_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("wanted");

    QTest::newRow("no arguments: the window") << QStringList{} << false;
    QTest::newRow("Qt's options: the window") << QStringList{"-platform", "offscreen"} << false;
    QTest::newRow("--export") << QStringList{"--export", "a.txt", "--output", "a.wav"} << true;
    QTest::newRow("--export=") << QStringList{"--export=a.txt", "--output=a.wav"} << true;
    QTest::newRow("-export, as Qt's single-dash words")
        << QStringList{"-export", "a.txt", "-output", "a.wav"} << true;
    // The words before --export must not end the search, and a lone "-" must be taken as its
    // value.
    QTest::newRow("after Qt's options") << QStringList{"-style", "fusion", "--export", "-"} << true;
    // Wrong in other ways, still an export: its errors are the export's.
    QTest::newRow("with an unknown option") << QStringList{"--export", "a.txt", "--loud"} << true;
    QTest::newRow("an export option alone is not an export") << QStringList{"--wpm", "30"} << false;
}

void ExportArgumentsTest::requested()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, wanted);
    // The list is laid out like argv, with the program's name first, so the rows can hold only
    // what a user types after it.
    arguments.prepend(QStringLiteral("kestrun"));
    QCOMPARE(ExportArguments::requested(arguments), wanted);
}

void ExportArgumentsTest::values_data()
{
    // Each row streams its cells in exactly this column order. Qt Test checks a cell's type but
    // not its meaning, so two neighbouring doubles could be swapped unnoticed, and a double must
    // be written 20.0, since a plain 20 is an int.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");
    QTest::addColumn<SoundFileFormat>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("effective_wpm");
    QTest::addColumn<double>("tone");
    QTest::addColumn<double>("snr"); // NaN: no noise
    QTest::addColumn<double>("qsb");
    QTest::addColumn<double>("qrn");
    QTest::addColumn<int>("qrm");
    QTest::addColumn<double>("bandwidth");
    QTest::addColumn<Fist::Kind>("fist");
    QTest::addColumn<QString>("seed"); // empty: a fresh one
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("separator");

    // Zero and negative ratios are real values (a row below uses -15), so NaN marks the absence of
    // noise.
    const double none = std::nan("");
    // Ends with --output, so the first string a row adds must be the output path.
    const QStringList base = {"--export", "in.txt", "--output"};
    QTest::newRow("defaults, wav")
        << base + QStringList{"out.wav"} << "in.txt" << SoundFileFormat::Wav << 44100 << 20.0 << 0.0
        << 600.0 << none << 0.0 << 0.0 << 0 << 0.0 << Fist::Kind::Ideal << "" << 0 << "";
    // The format comes from the extension, here in capitals and behind a folder.
    QTest::newRow("flac keeps 44100 Hz")
        << base + QStringList{"a/b.FLAC"} << "in.txt" << SoundFileFormat::Flac << 44100 << 20.0
        << 0.0 << 600.0 << none << 0.0 << 0.0 << 0 << 0.0 << Fist::Kind::Ideal << "" << 0 << "";
    // Without --rate, the rate depends on the format: 44100 for the wav and flac rows, 8000 for
    // this one and opus.
    QTest::newRow("ogg at 8000 Hz")
        << base + QStringList{"b.ogg"} << "in.txt" << SoundFileFormat::OggVorbis << 8000 << 20.0
        << 0.0 << 600.0 << none << 0.0 << 0.0 << 0 << 0.0 << Fist::Kind::Ideal << "" << 0 << "";
    QTest::newRow("opus") << base + QStringList{"b.opus"} << "in.txt" << SoundFileFormat::Opus
                          << 8000 << 20.0 << 0.0 << 600.0 << none << 0.0 << 0.0 << 0 << 0.0
                          << Fist::Kind::Ideal << "" << 0 << "";
    QTest::newRow("mp3, asked for 22050 Hz")
        << base + QStringList{"b.mp3", "--rate", "22050"} << "in.txt" << SoundFileFormat::Mp3
        << 22050 << 20.0 << 0.0 << 600.0 << none << 0.0 << 0.0 << 0 << 0.0 << Fist::Kind::Ideal
        << "" << 0 << "";
    QTest::newRow("standard input") << QStringList{"--export", "-", "--output", "o.wav"} << "-"
                                    << SoundFileFormat::Wav << 44100 << 20.0 << 0.0 << 600.0 << none
                                    << 0.0 << 0.0 << 0 << 0.0 << Fist::Kind::Ideal << "" << 0 << "";
    // The -15 after --snr must be read as a value although it starts with a dash. Seed 0 is a
    // given seed, not a missing one.
    QTest::newRow("every value at its edges, low")
        << base + QStringList{"o.wav",   "--wpm",
                              "5",       "--effective-wpm",
                              "5",       "--tone",
                              "300",     "--snr",
                              "-15",     "--qsb",
                              "0.05",    "--qrn",
                              "0",       "--qrm",
                              "0",       "--bandwidth",
                              "100",     "--fist",
                              "hand",    "--seed",
                              "0",       "--speed-step-minutes",
                              "1",       "--chapter-separator",
                              "CHAPTER", "--rate",
                              "8000"}
        << "in.txt" << SoundFileFormat::Wav << 8000 << 5.0 << 5.0 << 300.0 << -15.0 << 0.05 << 0.0
        << 0 << 100.0 << Fist::Kind::Hand << "0" << 1 << "CHAPTER";
    // The seed is 2^64 - 1, the largest unsigned 64-bit number. The separator is one non-ASCII
    // character written as its two UTF-8 bytes, and the fist's name is accepted in capitals.
    QTest::newRow("every value at its edges, high")
        << base + QStringList{"o.wav",
                              "--wpm",
                              "60",
                              "--effective-wpm",
                              "60",
                              "--tone",
                              "1000",
                              "--snr",
                              "40",
                              "--qsb",
                              "1",
                              "--qrn",
                              "10",
                              "--qrm",
                              "5",
                              "--bandwidth",
                              "3000",
                              "--fist",
                              "STRAIGHT",
                              "--seed",
                              "18446744073709551615",
                              "--speed-step-minutes",
                              "1440",
                              "--chapter-separator",
                              "\xc2\xa7",
                              "--rate",
                              "192000"}
        << "in.txt" << SoundFileFormat::Wav << 192000 << 60.0 << 60.0 << 1000.0 << 40.0 << 1.0
        << 10.0 << 5 << 3000.0 << Fist::Kind::StraightKey << "18446744073709551615" << 1440
        << QString::fromUtf8("\xc2\xa7");
    // Fading accepts 0 as off, although the low-edge row has 0.05.
    QTest::newRow("decimal speeds, fading off with 0, a bug")
        << base +
               QStringList{"o.wav", "--wpm=22.5", "--effective-wpm=12.5", "--qsb=0", "--fist=bug"}
        << "in.txt" << SoundFileFormat::Wav << 44100 << 22.5 << 12.5 << 600.0 << none << 0.0 << 0.0
        << 0 << 0.0 << Fist::Kind::Bug << "" << 0 << "";
}

void ExportArgumentsTest::values()
{
    QFETCH(QStringList, arguments);
    arguments.prepend(QStringLiteral("kestrun"));
    const ExportArguments::Result result = ExportArguments::parse(arguments);
    // A failed check leaves the method here and prints the parser's error, so the options are
    // dereferenced below only when they exist.
    QVERIFY2(result.options.has_value(), qPrintable(result.error));
    QCOMPARE(result.error, QString());
    const ExportOptions& options = *result.options;
    // QTEST fetches the named column as the type of the field, so a field whose type changes needs
    // its column changed too.
    QTEST(options.text_path, "text");
    QTEST(options.format, "format");
    QTEST(options.sample_rate, "rate");
    QTEST(options.wpm, "wpm");
    QTEST(options.effective_wpm, "effective_wpm");
    QTEST(options.tone_hz, "tone");
    // The field is optional while the column is a plain double, so presence is compared first and
    // the value only when there is one. NaN never equals itself, hence isnan.
    QFETCH(double, snr);
    QCOMPARE(options.snr_db.has_value(), !std::isnan(snr));
    if (options.snr_db)
        QCOMPARE(*options.snr_db, snr);
    QTEST(options.qsb_bandwidth_hz, "qsb");
    QTEST(options.qrn_per_second, "qrn");
    QTEST(options.qrm_stations, "qrm");
    QTEST(options.bandwidth_hz, "bandwidth");
    QTEST(options.fist, "fist");
    // Compared as decimal text, which keeps all 20 digits of the largest seed; a double would
    // round it.
    QFETCH(QString, seed);
    QCOMPARE(options.seed.has_value(), !seed.isEmpty());
    if (options.seed)
        QCOMPARE(QString::number(*options.seed), seed);
    QTEST(options.speed_step_minutes, "step");
    QTEST(options.chapter_separator, "separator");
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(ExportArgumentsTest)
#include "export_arguments_test.moc"
