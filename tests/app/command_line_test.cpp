// SPDX-License-Identifier: GPL-3.0-or-later
// --help and --version are answered at once; everything else is left for the
// application object. The real program is asked too, with no display at all.
#include "app/command_line.h"

#include <QProcess>
#include <QTest>

// Checks the command line at two levels: by calling CommandLine::answer with argument lists, and
// by running the built program and reading what it prints. Qt Test runs the private slots in
// order, and a slot ending in _data fills the table for the slot of the same name without the
// suffix, which then runs once per row. In the first table an empty answer means that no text may
// be returned and the program should start. The help tests look for fragments of the text, so its
// layout may change freely, while the version text is compared exactly.
class CommandLineTest : public QObject {
    Q_OBJECT
  private slots:
    void answers_data();
    void answers();
    void help_lists_both_options();
    void help_lists_the_export_options();
    void program_answers_without_a_display_data();
    void program_answers_without_a_display();
};

void CommandLineTest::answers_data()
{
    // The column types and names must match the QFETCH lines of the test, and each row must give
    // its values in this order; a mismatch stops the test at run time.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer"); // "help", "version" or empty: the program starts

    QTest::newRow("no arguments start the program") << QStringList{} << QString();
    QTest::newRow("--version") << QStringList{"--version"} << "version";
    QTest::newRow("-v") << QStringList{"-v"} << "version";
    QTest::newRow("--help") << QStringList{"--help"} << "help";
    QTest::newRow("-h") << QStringList{"-h"} << "help";
    // Help is asked for last here and still wins, so an answer cannot be settled at the first
    // option that matches.
    QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << "help";
    // "offscreen" is the value of -platform and has no dash. The search for --help has to go on
    // past such words.
    QTest::newRow("help after a Qt option")
        << QStringList{"-platform", "offscreen", "--help"} << "help";
    QTest::newRow("Qt's options alone start the program")
        << QStringList{"-platform", "offscreen", "-style", "fusion"} << QString();
    // No answer means no error text either: the option is passed over here, not refused.
    QTest::newRow("an unknown option is Qt's business")
        << QStringList{"--no-such-option"} << QString();
    // Qt's single-dash words are whole options, never runs of letters that
    // happen to hold an h or a v.
    QTest::newRow("-reverse is Qt's") << QStringList{"-reverse"} << QString();
    QTest::newRow("-stylesheet is Qt's") << QStringList{"-stylesheet", "a.qss"} << QString();
    QTest::newRow("-platformtheme is Qt's") << QStringList{"-platformtheme", "gtk3"} << QString();
    // The file names are values, and none of the export options counts as a request for text.
    QTest::newRow("an export is run, not answered")
        << QStringList{"--export", "a.txt", "--output", "a.wav"} << QString();
    QTest::newRow("help wins over an export")
        << QStringList{"--export", "a.txt", "--output", "a.wav", "--help"} << "help";
}

void CommandLineTest::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    // The rows hold only what the user types, so the program's own path goes first, as in argv.
    // With a full path here, the "Usage: kestrun" check also shows that the help does not repeat
    // the path.
    arguments.prepend(QStringLiteral("/usr/lib/kestrun/kestrun"));
    const std::optional<QString> text = CommandLine::answer(arguments);
    if (answer.isEmpty()) {
        // value_or gives the failure message something to print whether or not there is an answer.
        QVERIFY2(!text, qPrintable(text.value_or(QString())));
    } else if (answer == QLatin1String("version")) {
        // The version macro is a string literal that joins its neighbours, so the whole answer is
        // compared, including the single line break at its end.
        QCOMPARE(text.value_or(QString()), QStringLiteral("kestrun " KESTRUN_VERSION "\n"));
    } else {
        // This must come before the next check, which reads through the optional. A failed QVERIFY
        // returns from the test, so an empty optional is never dereferenced.
        QVERIFY(text.has_value());
        QVERIFY2(text->startsWith(QStringLiteral("Usage: kestrun [options]\n")), qPrintable(*text));
    }
}

void CommandLineTest::help_lists_both_options()
{
    // value() throws if there is no answer, so a missing help text fails the test here instead of
    // passing as empty text.
    const QString text =
        CommandLine::answer({QStringLiteral("kestrun"), QStringLiteral("--help")}).value();
    QVERIFY2(text.contains(QStringLiteral("-h, --help")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("-v, --version")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("-platform")), qPrintable(text));
}

// Every option of the export is in --help, with the value it takes.
void CommandLineTest::help_lists_the_export_options()
{
    const QString text =
        CommandLine::answer({QStringLiteral("kestrun"), QStringLiteral("--help")}).value();
    QVERIFY2(text.contains(QStringLiteral("kestrun --export TEXT --output FILE")),
             qPrintable(text));
    // Name and placeholder are searched for as one string: "--wpm <WPM>" fails if the option is
    // listed without its value. The option itself is the failure message, so the log names the one
    // that is absent.
    for (const char* option :
         {"--export <TEXT>", "--output <FILE>", "--wpm <WPM>", "--effective-wpm <WPM>",
          "--tone <HZ>", "--snr <DB>", "--qsb <HZ>", "--qrn <PER_SECOND>", "--qrm <STATIONS>",
          "--bandwidth <HZ>", "--fist <KIND>", "--seed <N>", "--speed-step-minutes <N>",
          "--chapter-separator <WORD>", "--rate <HZ>"})
        QVERIFY2(text.contains(QLatin1String(option)), option);
}

void CommandLineTest::program_answers_without_a_display_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("first_line");
    QTest::newRow("--version") << "--version"
                               << "kestrun " KESTRUN_VERSION;
    QTest::newRow("--help") << "--help"
                            << "Usage: kestrun [options]";
}

// A packager's build machine or a server has no display: the answer must
// come before Qt looks for one (it would abort without), and print nothing else.
void CommandLineTest::program_answers_without_a_display()
{
    QFETCH(QString, option);
    QFETCH(QString, first_line);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first two variables lead Qt to a display. The third could choose a platform plugin that
    // needs none, which would hide a program that creates its application object too early.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    // The option is passed as a list, so no shell or quoting comes between the test and the
    // program.
    program.start(QStringLiteral(KESTRUN_BINARY), {option});
    // This is false if the program could not be started or still runs after 30 seconds, as it
    // would if it had gone on into its event loop.
    QVERIFY(program.waitForFinished(30000));
    // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    // Section 0 to 0 is the text before the first line break: "Usage: kestrun [options]" is taken
    // from the help and the rest is ignored.
    QCOMPARE(output.section(QLatin1Char('\n'), 0, 0), first_line);
}

// The guiless main creates no GUI application, so this test can itself run on a machine without a
// display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
