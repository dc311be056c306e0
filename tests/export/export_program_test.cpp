// SPDX-License-Identifier: GPL-3.0-or-later
// `kestrun --export` run as the real program, with no display: every bad
// input ends with status 2, one line saying what is wrong and no file left;
// every good run writes a file that libsndfile reads back as long as the
// timing of Morse says the text lasts.
#include "common/morse_table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The default code of -1 also stands for a program that did not start, hung or crashed. It matches
// neither the 0 nor the 2 that the tests expect, so such a run fails them.
struct Run {
    int code = -1;
    QString errors; // standard error
    QString output; // standard output
};

// Units of a text by the timing of Morse: dot 1, dash 3, one unit between
// elements, three between characters, seven between words; prosigns are one
// character. The export's file ends one character gap after the last one.
int units(const QString& text)
{
    // "PARIS PARIS" is 43 + 7 + 43, plus 3 for the closing gap: 96 units, or 5.76 s at 20 WPM. The
    // text needs at least one word, and each character in it needs a code, because the result of
    // the look-up is dereferenced at once.
    int total = 0;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        QStringList codes;
        for (qsizetype at = 0; at < word.size(); ++at) {
            // The letters of a prosign are joined into one code with no gap: <AR> gives ".-" and
            // ".-.", so ".-.-.", which then counts as a single character. A '<' needs its '>' in
            // the same word.
            if (word[at] == QLatin1Char('<')) {
                const qsizetype close = word.indexOf(QLatin1Char('>'), at);
                QString code;
                for (qsizetype i = at + 1; i < close; ++i)
                    code += *MorseTable::code_for(word.mid(i, 1), MorseTable::Subset::All);
                codes << code;
                // The loop's own increment then steps past the '>'.
                at = close;
            } else {
                codes << *MorseTable::code_for(word.mid(at, 1), MorseTable::Subset::All);
            }
        }
        for (const QString& code : codes) {
            for (const QChar element : code)
                total += element == QLatin1Char('.') ? 1 : 3;
            // n elements have n - 1 gaps of one unit between them: ".-" is 1 + 3 + 1 = 5.
            total += static_cast<int>(code.size()) - 1; // between the elements
        }
        total += 3 * (static_cast<int>(codes.size()) - 1); // between the characters
    }
    // The words are n with n - 1 gaps of seven. The last 3 is the silence that ends the file, so
    // callers that want the bare length of a word take it off again.
    return total + 7 * (static_cast<int>(words.size()) - 1) + 3;
}

// Seconds of a text at a speed, Farnsworth spacing included: the characters
// at wpm, each gap between characters 3/19 and between words 7/19 of
// ta = (60 c - 37.2 s) / (s c).
double seconds(const QString& text, double wpm, double effective_wpm = 0)
{
    // The standard word PARIS with its word gap is 50 units, so a unit lasts 60 / (50 x wpm) s: 60
    // ms at 20 WPM.
    const double unit = 1.2 / wpm;
    // An effective speed of 0 means none was asked for, and one at or above wpm stretches nothing;
    // both use the plain spacing.
    if (effective_wpm <= 0 || effective_wpm >= wpm)
        return units(text) * unit;
    // In the formula above, c is wpm and s is effective_wpm. For 20 and 10 this gives (1200 - 372)
    // / 200 = 4.14 s, so a character gap grows from 0.18 s to about 0.65 s.
    const double ta = (60 * wpm - 37.2 * effective_wpm) / (effective_wpm * wpm);
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Starts at 1 because the closing gap is stretched like the others. Five times PARIS at 20/10
    // gives 1 + 5 x 4 = 21 character gaps, 155 units inside characters and 4 word gaps: about
    // 29.13 s, against 14.76 s without stretching.
    int character_gaps = 1; // after the last character
    int inside = 0;         // units inside the characters
    for (const QString& word : words) {
        // Called for a single word, units() adds only the closing gap, so 3 less leaves the word
        // itself: 46 - 3 = 43 for PARIS.
        const int word_units = units(word) - 3;
        // A prosign of two letters takes four places, as in "<AR>", but is one character, so each
        // '<' takes off 3. A prosign of another length would be miscounted here.
        const int characters = static_cast<int>(word.size()) - 3 * word.count(QLatin1Char('<'));
        character_gaps += characters - 1;
        // Takes the plain character gaps out again, as they are timed by ta instead: 43 - 12 = 31
        // for PARIS.
        inside += word_units - 3 * (characters - 1);
    }
    return inside * unit + character_gaps * ta * 3 / 19 +
           (static_cast<int>(words.size()) - 1) * ta * 7 / 19;
}

// What read_audio() found. If the file does not open, read stays false and seconds() is 0, so a
// comparison with an expected length fails rather than divides by zero. Samples of several
// channels are interleaved and seconds() counts them all, so it is a duration only for one
// channel, which writes() checks.
struct Audio {
    bool read = false;
    int rate = 0;
    int channels = 0;
    std::vector<short> samples;
    double seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

// The whole file, decoded as a player would.
Audio read_audio(const QString& path)
{
    Audio audio;
    // libsndfile wants the structure zeroed before it opens a file for reading; it fills in the
    // rate and the channels itself.
    SF_INFO info = {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return audio;
    audio.read = true;
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    // Room for 4096 frames, each with one sample per channel.
    std::vector<short> block(4096 * static_cast<std::size_t>(std::max(1, info.channels)));
    for (;;) {
        // The count is in frames, not samples, hence the product with the channels below. Reading
        // until nothing comes measures what really decodes instead of trusting the length in the
        // header.
        const sf_count_t frames = sf_readf_short(file, block.data(), 4096);
        if (frames <= 0)
            break;
        audio.samples.insert(audio.samples.end(), block.begin(),
                             block.begin() + frames * info.channels);
    }
    sf_close(file);
    return audio;
}

// Single spaces between the words and none at the end, so 5 times PARIS has 4 word gaps.
QString repeated(const QString& word, int times)
{
    return QStringList(times, word).join(QLatin1Char(' '));
}

} // namespace

// Each test starts the built program in a fresh folder through run(), then checks its exit code,
// its messages, the names left in the folder and, where sound is expected, the decoded length
// against seconds(). No part of the export is linked in or replaced by a fake.
class ExportProgramTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void bad_input_data();
    void bad_input();
    void writes_data();
    void writes();
    void reads_standard_input();
    void one_file_per_chapter();
    void replaces_an_older_file();
    void warns_once_of_skipped_characters();
    void steps_up_the_speed();
    void same_seed_same_file();

  private:
    // Gives back a code of -1 instead of failing the test itself; the caller compares the code.
    Run run(const QStringList& arguments, const QByteArray& input = QByteArray());
    // Every name in the folder, hidden ones included.
    QStringList folder_contents() const;
    QString path(const QString& name) const { return dir->filePath(name); }
    void write_text(const QString& name, const QByteArray& text);

    std::unique_ptr<QTemporaryDir> dir;
};

void ExportProgramTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Present in every test, so text.txt appears in each expected folder listing.
    write_text(QStringLiteral("text.txt"), "PARIS PARIS\n");
}

void ExportProgramTest::write_text(const QString& name, const QByteArray& text)
{
    QFile file(path(name));
    // QVERIFY and QCOMPARE leave only this helper when they fail: the test is marked as failed,
    // but its caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

QStringList ExportProgramTest::folder_contents() const
{
    // Hidden and System entries are listed too, so a temporary file cannot escape the comparison
    // by its name or kind.
    return QDir(dir->path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The program with no display at all: the export must not look for one.
Run ExportProgramTest::run(const QStringList& arguments, const QByteArray& input)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well: a test machine often sets it to a platform without a screen,
    // which would let a program that wrongly starts the GUI pass.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KESTRUN_BINARY), arguments);
    // An empty Run, with code -1, is returned when the program does not start within 30 s.
    if (!program.waitForStarted(30000))
        return {};
    program.write(input);
    // Sends the end of the input once the data is written. Without it, a run that reads "-" would
    // wait for more text until the time-out.
    program.closeWriteChannel();
    if (!program.waitForFinished(120000)) {
        program.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed with a
        // child still running.
        program.waitForFinished();
        return {};
    }
    Run result;
    // After a crash exitCode() means nothing, so only a normal exit passes its code on.
    result.code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    result.errors = QString::fromUtf8(program.readAllStandardError());
    result.output = QString::fromUtf8(program.readAllStandardOutput());
    return result;
}

void ExportProgramTest::bad_input_data()
{
    QTest::addColumn<QStringList>("arguments"); // {dir} is the test's folder
    // The start of the line, after "kestrun: ". Some rows stop before the reason and so leave its
    // wording open.
    QTest::addColumn<QString>("message");       // what the one line must say

    const QString text = QStringLiteral("{dir}/text.txt");
    const QString out = QStringLiteral("{dir}/out.wav");
    // A command line that is good without the extra part, so whatever is wrong comes from the
    // extra alone.
    auto with = [&](QStringList extra) {
        return QStringList{"--export", text, "--output", out} + extra;
    };

    QTest::newRow("missing text") << QStringList{"--export", "{dir}/absent.txt", "--output", out}
                                  << "cannot read the text '{dir}/absent.txt': there is no such "
                                     "file";
    QTest::newRow("text is a folder") << QStringList{"--export", "{dir}", "--output", out}
                                      << "cannot read the text '{dir}': it is a folder";
    QTest::newRow("empty text") << QStringList{"--export", "{dir}/empty.txt", "--output", out}
                                << "nothing in '{dir}/empty.txt' can be sent in Morse";
    // The three characters include '#' twice: the count takes every occurrence, the list shows
    // each character once, in order of appearance.
    QTest::newRow("only characters without a code")
        << QStringList{"--export", "{dir}/unknown.txt", "--output", out}
        << "nothing in '{dir}/unknown.txt' can be sent in Morse: 3 characters without a Morse "
           "code were skipped: # %";
    QTest::newRow("output in a folder that is not there")
        << QStringList{"--export", text, "--output", "{dir}/none/out.wav"}
        << "cannot write '{dir}/none/out.wav'";
    QTest::newRow("output under a file")
        << QStringList{"--export", text, "--output", "{dir}/text.txt/out.wav"}
        << "cannot write '{dir}/text.txt/out.wav'";
    // Not even root may make a file there.
    QTest::newRow("output where no file can be made")
        << QStringList{"--export", text, "--output", "/proc/kestrun-export-test.wav"}
        << "cannot write '/proc/kestrun-export-test.wav'";
    // bad_input() makes folder.wav before the run. The name has a good extension, so it is the
    // folder and not the format that is refused.
    QTest::newRow("output is an existing folder")
        << QStringList{"--export", text, "--output", "{dir}/folder.wav"}
        << "cannot write '{dir}/folder.wav': it is a folder";
    QTest::newRow("unknown extension")
        << QStringList{"--export", text, "--output", "{dir}/out.aiff"}
        << "cannot tell the format of '{dir}/out.aiff': its name must end in .wav, .flac, .ogg, "
           ".opus or .mp3";
    QTest::newRow("no extension") << QStringList{"--export", text, "--output", "{dir}/out"}
                                  << "cannot tell the format of '{dir}/out'";
    QTest::newRow("no output") << QStringList{"--export", text} << "--output FILE is missing";
    QTest::newRow("unknown option")
        << with({"--loud"}) << "unknown option --loud (see kestrun --help)";
    // Qt's single-dash spelling is read as a long option, so the message shows it with two dashes.
    QTest::newRow("Qt's options mean nothing to an export")
        << with({"-platform", "offscreen"}) << "unknown option --platform";
    QTest::newRow("a stray argument") << with({"extra"}) << "unexpected argument 'extra'";
    QTest::newRow("a value missing") << with({"--wpm"}) << "Missing value after '--wpm'.";

    struct Value {
        const char* row;
        const char* option;
        const char* value;
        const char* wanted;
    };
    // Most values lie just outside a limit, to catch a limit that is off by a step. The effective
    // speed may not exceed the speed, so its upper limit here is the default of 20 WPM. Negative
    // values such as -16 also check that the argument after an option is taken as its value, not
    // as another option. The highest seed is 2^64 - 1.
    const Value values[] = {
        {"speed too low", "wpm", "4", "a number from 5 to 60"},
        {"speed too high", "wpm", "61", "a number from 5 to 60"},
        {"speed not a number", "wpm", "fast", "a number from 5 to 60"},
        {"speed not finite", "wpm", "nan", "a number from 5 to 60"},
        {"speed with a comma", "wpm", "20,5", "a number from 5 to 60"},
        {"effective speed above the speed", "effective-wpm", "25", "a number from 5 to 20"},
        {"effective speed too low", "effective-wpm", "2", "a number from 5 to 20"},
        {"tone too low", "tone", "299", "a number from 300 to 1000"},
        {"tone too high", "tone", "1001", "a number from 300 to 1000"},
        {"SNR too low", "snr", "-16", "a number from -15 to 40"},
        {"SNR too high", "snr", "41", "a number from -15 to 40"},
        {"fading too slow", "qsb", "0.01", "0 (none) or a number from 0.05 to 1"},
        {"fading too fast", "qsb", "2", "0 (none) or a number from 0.05 to 1"},
        {"static below none", "qrn", "-1", "a number from 0 to 10"},
        {"static too often", "qrn", "11", "a number from 0 to 10"},
        {"too many stations", "qrm", "6", "a whole number from 0 to 5"},
        {"half a station", "qrm", "2.5", "a whole number from 0 to 5"},
        {"filter too narrow", "bandwidth", "99", "a number from 100 to 3000"},
        {"filter too wide", "bandwidth", "3001", "a number from 100 to 3000"},
        {"unknown fist", "fist", "paddle", "ideal, hand, bug or straight"},
        {"negative seed", "seed", "-1", "a whole number from 0 to 18446744073709551615"},
        {"seed not a number", "seed", "x", "a whole number from 0 to 18446744073709551615"},
        {"no speed step", "speed-step-minutes", "0", "a whole number from 1 to 1440"},
        {"chapter separator of two words", "chapter-separator", "CHAPTER ONE", "one word"},
        {"rate too low", "rate", "4000", "a whole number from 8000 to 192000"},
        {"rate not a whole number", "rate", "44.1k", "a whole number from 8000 to 192000"},
    };
    // arg() with three strings fills all the places in one pass, so a value is never searched for
    // placeholders. The first row gives "--wpm takes a number from 5 to 60, not '4'".
    for (const Value& value : values)
        QTest::newRow(value.row) << with({QStringLiteral("--") + QLatin1String(value.option),
                                          value.value})
                                 << QStringLiteral("--%1 takes %2, not '%3'")
                                        .arg(QLatin1String(value.option),
                                             QLatin1String(value.wanted),
                                             QLatin1String(value.value));
    // 96000 is within the limits of --rate, so it passes that check and fails only against the
    // format; 44100 does the same for Opus below.
    QTest::newRow("a rate MP3 cannot take")
        << QStringList{"--export", text, "--output", "{dir}/out.mp3", "--rate", "96000"}
        << "cannot write .mp3 files at 96000 Hz: this libsndfile does not support it (MP3 takes "
           "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz)";
    QTest::newRow("a rate Opus cannot take")
        << QStringList{"--export", text, "--output", "{dir}/out.opus", "--rate", "44100"}
        << "cannot write .opus files at 44100 Hz: this libsndfile does not support it (Opus takes "
           "8000, 12000, 16000, 24000 or 48000 Hz)";
}

void ExportProgramTest::bad_input()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // These inputs, and the folder, have to exist before the listing is taken, or they would count
    // as files the program made.
    write_text(QStringLiteral("empty.txt"), "");
    write_text(QStringLiteral("unknown.txt"), "# % #");
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.wav")));
    // Compared again after the run, so this covers any name at all, without knowing how temporary
    // files are called.
    const QStringList before = folder_contents();

    for (QString& argument : arguments)
        argument.replace(QLatin1String("{dir}"), dir->path());
    message.replace(QLatin1String("{dir}"), dir->path());
    const Run result = run(arguments);
    QCOMPARE(result.code, 2);
    QVERIFY2(result.errors.startsWith(QStringLiteral("kestrun: ") + message),
             qPrintable(result.errors));
    // One newline, and that one at the end, means exactly one line of text.
    QVERIFY2(result.errors.endsWith(QLatin1Char('\n')) &&
                 result.errors.count(QLatin1Char('\n')) == 1,
             qPrintable(result.errors));
    QCOMPARE(result.output, QString());
    // Nothing made, not even a hidden temporary file, and the folder that
    // stood where the output was to go is still an empty folder.
    QCOMPARE(folder_contents(), before);
    // The listing shows only that the folder is still there; this shows that nothing was put
    // inside it.
    QVERIFY(QDir(path(QStringLiteral("folder.wav"))).isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("/proc/kestrun-export-test.wav")));
}

void ExportProgramTest::writes_data()
{
    // The wpm and effective_wpm columns repeat what the options ask for, or the default of 20,
    // since the expected length is worked out from them and not from the options. An effective_wpm
    // of 0 means no Farnsworth spacing.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("effective_wpm");
    QTest::addColumn<int>("rate");

    const QString paris = repeated(QStringLiteral("PARIS"), 5);
    // Rows without --rate fix the default rates: 44,100 Hz for WAV and FLAC, 8,000 Hz for Ogg,
    // Opus and MP3.
    QTest::newRow("wav") << "out.wav" << QStringList{} << paris << 20.0 << 0.0 << 44100;
    QTest::newRow("flac") << "out.flac" << QStringList{} << paris << 20.0 << 0.0 << 44100;
    QTest::newRow("ogg") << "out.ogg" << QStringList{} << paris << 20.0 << 0.0 << 8000;
    QTest::newRow("opus") << "out.opus" << QStringList{} << paris << 20.0 << 0.0 << 8000;
    QTest::newRow("mp3") << "out.mp3" << QStringList{} << paris << 20.0 << 0.0 << 8000;
    QTest::newRow("extension in capitals")
        << "OUT.WAV" << QStringList{} << paris << 20.0 << 0.0 << 44100;
    QTest::newRow("ogg at 44100 Hz")
        << "out.ogg" << QStringList{"--rate", "44100"} << paris << 20.0 << 0.0 << 44100;
    QTest::newRow("opus at 48000 Hz")
        << "out.opus" << QStringList{"--rate", "48000"} << paris << 20.0 << 0.0 << 48000;
    QTest::newRow("mp3 at 22050 Hz")
        << "out.mp3" << QStringList{"--rate", "22050"} << paris << 20.0 << 0.0 << 22050;
    QTest::newRow("wav at 8000 Hz")
        << "out.wav" << QStringList{"--rate", "8000"} << paris << 20.0 << 0.0 << 8000;
    QTest::newRow("fast") << "out.wav" << QStringList{"--wpm", "60"} << paris << 60.0 << 0.0
                          << 44100;
    // A unit of 1.2 / 5.5 s makes the 96 units last about 20.95 s, so a speed cut to a whole 5
    // would miss by about two seconds.
    QTest::newRow("slow, a decimal speed") << "out.wav" << QStringList{"--wpm", "5.5"}
                                           << QStringLiteral("PARIS PARIS") << 5.5 << 0.0 << 44100;
    QTest::newRow("Farnsworth") << "out.wav" << QStringList{"--wpm", "20", "--effective-wpm", "10"}
                                << paris << 20.0 << 10.0 << 44100;
    // Takes in the branch of seconds() that counts a prosign as one character, together with the
    // stretched gaps.
    QTest::newRow("Farnsworth, ogg")
        << "out.ogg" << QStringList{"--wpm", "25", "--effective-wpm", "12"}
        << QStringLiteral("CQ CQ DE K1ABC K <AR>") << 25.0 << 12.0 << 8000;
    QTest::newRow("prosigns and marks")
        << "out.flac" << QStringList{} << QStringLiteral("<BT> QTH? 73, <SK> =") << 20.0 << 0.0
        << 44100;
    // The band changes the sound, never the timing of the wanted station.
    QTest::newRow("a busy band") << "out.wav"
                                 << QStringList{"--snr",  "3",     "--qsb",  "0.3",         "--qrn",
                                                "2",      "--qrm", "3",      "--bandwidth", "500",
                                                "--tone", "700",   "--seed", "42"}
                                 << paris << 20.0 << 0.0 << 44100;
    // A negative number follows the option here too, this time one that must be accepted.
    QTest::newRow("a noisy band without a filter, mp3")
        << "out.mp3" << QStringList{"--snr", "-10", "--seed", "1"} << paris << 20.0 << 0.0 << 8000;
}

void ExportProgramTest::writes()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(QString, text);
    QFETCH(double, wpm);
    QFETCH(double, effective_wpm);
    QFETCH(int, rate);
    write_text(QStringLiteral("words.txt"), text.toUtf8());

    const Run result =
        run(QStringList{"--export", path(QStringLiteral("words.txt")), "--output", path(file)} +
            options);
    QVERIFY2(result.code == 0, qPrintable(result.errors));
    // Standard error is a pipe here, so neither a progress bar nor a summary may appear.
    QCOMPARE(result.errors, QString());
    // The sound file is the only new name: no temporary file is left beside it, and a name in
    // capitals is kept as given.
    QCOMPARE(folder_contents(), (QStringList{file, "text.txt", "words.txt"}));

    const Audio audio = read_audio(path(file));
    QVERIFY(audio.read);
    QCOMPARE(audio.channels, 1);
    QCOMPARE(audio.rate, rate);
    const double expected = seconds(text, wpm, effective_wpm);
    // 5 ms is well below the shortest unit of the rows, 20 ms at 60 WPM, so one unit too many or
    // too few is caught. For MP3, Ogg and Opus it also shows that no encoder padding adds to the
    // length.
    QVERIFY2(std::abs(audio.seconds() - expected) < 0.005,
             qPrintable(QStringLiteral("%1 s, expected %2 s").arg(audio.seconds()).arg(expected)));
    // Has to come first: on an empty range minmax_element returns the end, which must not be
    // dereferenced.
    QVERIFY(!audio.samples.empty());
    // Something is heard: the tone (and the band) reach a good part of full scale.
    const auto [low, high] = std::minmax_element(audio.samples.begin(), audio.samples.end());
    // Either side of zero may be the louder. Negating a short gives an int, so even -32768 is
    // handled, and the cast gives std::max two arguments of one type.
    QVERIFY2(std::max(-*low, static_cast<int>(*high)) > 3000,
             qPrintable(QString::number(std::max(-*low, static_cast<int>(*high)))));
}

void ExportProgramTest::reads_standard_input()
{
    const QString text = QStringLiteral("CQ TEST");
    // A name of "-" stands for standard input. "CQ TEST" is 27 + 7 + 21 + 3 = 58 units, so 3.48 s.
    const Run result =
        run({"--export", "-", "--output", path(QStringLiteral("out.wav"))}, text.toUtf8());
    QVERIFY2(result.code == 0, qPrintable(result.errors));
    const Audio audio = read_audio(path(QStringLiteral("out.wav")));
    QVERIFY(std::abs(audio.seconds() - seconds(text, 20)) < 0.005);
}

void ExportProgramTest::one_file_per_chapter()
{
    // The words before the first CHAPTER make a chapter of their own, which is why two separators
    // give three files.
    write_text(QStringLiteral("book.txt"),
               "Title page\n\nCHAPTER 1\nIt was a dark night.\n\nCHAPTER 2\nThe end.\n");
    const Run result = run({"--export", path(QStringLiteral("book.txt")), "--output",
                            path(QStringLiteral("book.ogg")), "--chapter-separator", "CHAPTER"});
    QVERIFY2(result.code == 0, qPrintable(result.errors));
    QCOMPARE(result.errors, QString());
    // Only numbered names appear; book.ogg itself is not written.
    QCOMPARE(folder_contents(),
             (QStringList{"book-001.ogg", "book-002.ogg", "book-003.ogg", "book.txt", "text.txt"}));
    // The separator stays as the first word of its chapter, line breaks count as word gaps, and
    // the case of the letters does not matter to the timing.
    const QStringList chapters = {"TITLE PAGE", "CHAPTER 1 IT WAS A DARK NIGHT.",
                                  "CHAPTER 2 THE END."};
    for (int i = 0; i < chapters.size(); ++i) {
        // The two fixed zeros fit because the numbers here have one digit.
        const Audio audio = read_audio(path(QStringLiteral("book-00%1.ogg").arg(i + 1)));
        QVERIFY(audio.read);
        QVERIFY2(std::abs(audio.seconds() - seconds(chapters[i], 20)) < 0.005,
                 qPrintable(chapters[i]));
    }
}

void ExportProgramTest::replaces_an_older_file()
{
    // Not a sound file, so the length read back below can only come from the new export.
    write_text(QStringLiteral("out.wav"), "an older file");
    const Run result = run({"--export", path(QStringLiteral("text.txt")), "--output",
                            path(QStringLiteral("out.wav"))});
    QVERIFY2(result.code == 0, qPrintable(result.errors));
    QCOMPARE(folder_contents(), (QStringList{"out.wav", "text.txt"}));
    QVERIFY(std::abs(read_audio(path(QStringLiteral("out.wav"))).seconds() -
                     seconds(QStringLiteral("PARIS PARIS"), 20)) < 0.005);
}

void ExportProgramTest::warns_once_of_skipped_characters()
{
    // Four characters have no code, one of them occurring twice. They stand at the end of a word,
    // inside a word and as a whole word.
    write_text(QStringLiteral("words.txt"), "Caf\xc3\xa9 <AR> na\xc3\xafve \xc3\xbc\xc3\xa9\n");
    const Run result = run({"--export", path(QStringLiteral("words.txt")), "--output",
                            path(QStringLiteral("out.wav"))});
    QCOMPARE(result.code, 0);
    // All four are counted but the repeated one is listed once. The run still succeeds with code
    // 0, unlike a text of which nothing can be sent.
    QCOMPARE(result.errors,
             QString::fromUtf8("kestrun: 4 characters without a Morse code were skipped: "
                               "\xc3\xa9 \xc3\xaf \xc3\xbc\n"));
    const Audio audio = read_audio(path(QStringLiteral("out.wav")));
    // Skipped characters leave no gap: the rest of a word closes up, and a word made only of them
    // vanishes together with its word gap.
    QVERIFY(std::abs(audio.seconds() - seconds(QStringLiteral("CAF <AR> NAVE"), 20)) < 0.005);
}

// PARIS every 3 s at 20 WPM: with a step a minute, the first minute's
// dots last 60 ms, the second's 1.2 / 21 s, the third's 1.2 / 22 s.
void ExportProgramTest::steps_up_the_speed()
{
    // 62 words at 3 s each are about 186 s at the starting speed, enough to reach well into a
    // third minute even with the steps.
    write_text(QStringLiteral("words.txt"), repeated(QStringLiteral("PARIS"), 62).toUtf8());
    const Run result =
        run({"--export", path(QStringLiteral("words.txt")), "--output",
             path(QStringLiteral("out.wav")), "--rate", "16000", "--speed-step-minutes", "1"});
    QVERIFY2(result.code == 0, qPrintable(result.errors));
    const Audio audio = read_audio(path(QStringLiteral("out.wav")));
    QVERIFY(audio.read);

    // Elements are the sound between silences of 2 ms or more (a tone has a
    // zero sample at most at each crossing).
    const int rate = audio.rate;
    // 32 samples at 16,000 Hz.
    const int gap = rate / 500;
    std::vector<std::pair<double, double>> elements; // start, length in seconds
    std::size_t start = 0;
    // Starts as if a silence had just ended: the first sound opens an element, and silence at the
    // very beginning does not record an empty one.
    int zeros = gap;
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        if (audio.samples[i] == 0) {
            // Equality, not "at least", records an element once, however long the silence goes on.
            // The run of zeros began at i + 1 - gap, which is the end of the sound: with start 100
            // and i 1091, 1091 + 1 - 32 - 100 = 960 samples, or 60 ms. The last element is closed
            // by the character gap at the end of the file.
            if (++zeros == gap)
                elements.emplace_back(static_cast<double>(start) / rate,
                                      static_cast<double>(i + 1 - gap - start) / rate);
            continue;
        }
        // After a shorter run of zeros the sound belongs to the same element and keeps its start.
        if (zeros >= gap)
            start = i;
        zeros = 0;
    }
    // The shortest element is a dot, as a dash lasts three times as long. If no element starts in
    // the window, the 1e9 stays and the comparisons below fail.
    auto shortest = [&](double from_s, double to_s) {
        double found = 1e9;
        for (const auto& [at, length] : elements)
            if (at >= from_s && at < to_s)
                found = std::min(found, length);
        return found;
    };
    // The windows keep some seconds away from 60 s and 120 s, so no element near a change of speed
    // is taken for the wrong minute.
    const double first = shortest(1, 58);
    const double second = shortest(64, 118);
    const double third = shortest(124, audio.seconds() - 1);
    // Measured against each other: the shaping of the edges adds the same
    // to every element.
    QVERIFY2(std::abs((first - second) - (1.2 / 20 - 1.2 / 21)) < 0.0005,
             qPrintable(QStringLiteral("%1 %2").arg(first).arg(second)));
    QVERIFY2(std::abs((second - third) - (1.2 / 21 - 1.2 / 22)) < 0.0005,
             qPrintable(QStringLiteral("%1 %2").arg(second).arg(third)));
    // At a steady 20 WPM the text lasts 185.76 s. The two steps save more than 8 s, so being 5 s
    // shorter shows that the gaps shrink as well as the elements.
    QVERIFY2(audio.seconds() < seconds(repeated(QStringLiteral("PARIS"), 62), 20) - 5,
             qPrintable(QString::number(audio.seconds())));
}

// The seed makes the band again, sample for sample, and another seed another band.
void ExportProgramTest::same_seed_same_file()
{
    // Noise, fading, other stations and an uneven fist together, so each of these sources of
    // chance has to follow the seed.
    const QStringList band = {"--snr", "5", "--qsb", "0.5", "--qrm", "2", "--fist", "hand"};
    auto export_with = [&](const QString& name, const QString& seed) {
        const Run result = run(QStringList{"--export", path(QStringLiteral("text.txt")), "--output",
                                           path(name), "--seed", seed} +
                               band);
        // A failed run gives no samples instead of stopping the test inside the lambda.
        return result.code == 0 ? read_audio(path(name)).samples : std::vector<short>();
    };
    const std::vector<short> first = export_with(QStringLiteral("a.wav"), QStringLiteral("7"));
    const std::vector<short> again = export_with(QStringLiteral("b.wav"), QStringLiteral("7"));
    const std::vector<short> other = export_with(QStringLiteral("c.wav"), QStringLiteral("8"));
    // Without this, two failed exports would count as equal.
    QVERIFY(!first.empty());
    // WAV is read back without loss, so even one differing sample shows.
    QVERIFY(first == again);
    QVERIFY(first != other);
}

QTEST_GUILESS_MAIN(ExportProgramTest)
#include "export_program_test.moc"
