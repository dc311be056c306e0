// SPDX-License-Identifier: GPL-3.0-or-later
// How long `kestrun --export` takes to write an hour of Morse (25 WPM, made-up
// plain-language text) as .wav, .ogg and .mp3, beside ebook2cw (if installed)
// on the same text, speed and tone, in the same run, alternating, each timed
// several times: the median wall and CPU seconds, the files' sizes and
// lengths, and the ratio of the two programs' times.
//   export_bench [--minutes N] [--runs N] [--wpm N] [--tone HZ]
//                [--program PATH] [--ebook2cw PATH] [--formats wav,ogg,mp3]
#include "export/morse_timing.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Common English words, for a text with the letters of plain language.
const char* const WORDS[] = {
    "the",   "of",    "and",   "to",     "in",   "is",   "you",   "that",   "it",    "he",
    "was",   "for",   "on",    "are",    "as",   "with", "his",   "they",   "at",    "be",
    "this",  "have",  "from",  "or",     "one",  "had",  "by",    "word",   "but",   "not",
    "what",  "all",   "were",  "we",     "when", "your", "can",   "said",   "there", "use",
    "an",    "each",  "which", "she",    "do",   "how",  "their", "if",     "will",  "up",
    "other", "about", "out",   "many",   "then", "them", "these", "so",     "some",  "her",
    "would", "make",  "like",  "him",    "into", "time", "has",   "look",   "two",   "more",
    "write", "go",    "see",   "number", "no",   "way",  "could", "people", "my",    "than",
    "first", "water", "been",  "call",   "who",  "oil",  "its",   "now",    "find",  "long",
    "down",  "day",   "did",   "get",    "come", "made", "may",   "part",   "radio", "73",
};

// A fixed sequence, so every run exports the same text.
std::uint64_t next_random(std::uint64_t& state)
{
    // The caller's state only moves on by a constant, and the shifts and multiplications scramble
    // a copy of it, so one start value always yields the same sequence. Unsigned overflow wraps
    // here, and the arithmetic relies on that.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Words until the text lasts `minutes` at `wpm` by the timing of Morse, a
// sentence end now and then.
QByteArray make_text(double minutes, double wpm, double& seconds)
{
    const MorseTiming timing = MorseTiming::for_speeds(wpm, 0);
    const std::size_t count = sizeof(WORDS) / sizeof(WORDS[0]);
    std::uint64_t state = 2026;
    QByteArray text;
    seconds = 0;
    int in_line = 0;
    // The length is checked before a word is added, so the text runs past the asked time by less
    // than one word and its gap. With zero minutes the text stays empty.
    while (seconds < minutes * 60) {
        QString word = QString::fromLatin1(WORDS[next_random(state) % count]);
        // This second draw is made for every word, whether or not a full stop follows, so each
        // word uses up exactly two numbers of the sequence.
        if (next_random(state) % 9 == 0)
            word += QLatin1Char('.');
        // The full stop is already attached, so its time counts too. Every word is charged a word
        // gap, the last one included. Only the timing sees upper case; the text keeps the word as
        // listed.
        seconds += timing.word_seconds(word.toUpper()) + timing.word_gap_s;
        text += word.toLatin1();
        // The counter is never reset: the remainder puts a line break after words 12, 24, 36 and
        // so on, and a space after the others.
        text += ++in_line % 12 == 0 ? '\n' : ' ';
    }
    return text;
}

// One run of one program. The CPU time is the child's user and system time together, so it can
// exceed the wall time when the child uses several threads.
struct Timing {
    double wall_s = 0;
    double cpu_s = 0;
    bool ok = false;
};

// The system adds a child to this total only once it has ended and been waited for, and the total
// never goes down. One run's share is therefore the difference between a reading before the start
// and one after the wait.
double children_cpu_seconds()
{
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Whole seconds and microseconds are summed apart and need no carry: 1 s 700,000 us of user
    // time and 0 s 600,000 us of system time give 1 + 1.3 = 2.3 s.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs one program to its end and blocks meanwhile. Children must not overlap, or the CPU
// difference would mix their times. The folder becomes the child's working directory, so relative
// output names land there.
Timing timed(const QString& program, const QStringList& arguments, const QString& folder,
             const QString& input = QString())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (!input.isEmpty())
        process.setStandardInputFile(input);
    // Neither output goes through a pipe, so this process has nothing to drain while the clock
    // runs. The error file is overwritten at each start and holds the latest run's messages only.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QDir(folder).filePath(QStringLiteral("last-errors.txt")));
    const double cpu_before = children_cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Timing timing;
    // The wait has no time limit. It returns false if the program could not be started, and then
    // the exit status and code are not looked at. It must come before the second CPU reading,
    // which would otherwise miss this child.
    timing.ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0;
    timing.wall_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    timing.cpu_s = children_cpu_seconds() - cpu_before;
    if (!timing.ok) {
        QFile errors(QDir(folder).filePath(QStringLiteral("last-errors.txt")));
        errors.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     errors.readAll().left(2000).constData());
    }
    return timing;
}

// What was read back from an exported file. A length and rate of zero mean that it could not be
// opened as sound; the size is taken separately and may still be filled in.
struct Sound {
    double seconds = 0;
    int rate = 0;
    double megabytes = 0;
};

Sound sound_of(const QString& path)
{
    Sound sound;
    sound.megabytes = static_cast<double>(QFileInfo(path).size()) / 1e6;
    // libsndfile reads the format field when opening a file for reading, so the structure has to
    // start zeroed.
    SF_INFO info = {};
    if (SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info)) {
        sound.rate = info.samplerate;
        // A frame holds one sample for every channel, so the length comes out right for mono and
        // stereo alike.
        sound.seconds = static_cast<double>(info.frames) / info.samplerate;
        sf_close(file);
    }
    return sound;
}

// Takes its own copy, so sorting leaves the caller's values in run order. For an even count it
// returns the upper of the two middle values: 1, 2, 3, 4 gives index 2, which is 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// All runs of one program in one format: the two lists grow together, one entry per run, while the
// sound is that of the latest run. Once set, the failure mark stays.
struct Figures {
    std::vector<double> wall;
    std::vector<double> cpu;
    Sound sound;
    bool failed = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption minutes_option("minutes", "Minutes of audio (60).", "N", "60");
    const QCommandLineOption runs_option("runs", "Timed runs of each (3).", "N", "3");
    const QCommandLineOption wpm_option("wpm", "Speed (25).", "WPM", "25");
    const QCommandLineOption tone_option("tone", "Tone (600 Hz).", "HZ", "600");
    const QCommandLineOption program_option("program", "The kestrun to time.", "PATH",
                                            KESTRUN_BINARY);
    const QCommandLineOption ebook2cw_option("ebook2cw", "The ebook2cw to compare with.", "PATH");
    const QCommandLineOption formats_option("formats", "Formats (wav,ogg,mp3).", "LIST",
                                            "wav,ogg,mp3");
    parser.addOptions({minutes_option, runs_option, wpm_option, tone_option, program_option,
                       ebook2cw_option, formats_option});
    parser.process(application);
    const double minutes = parser.value(minutes_option).toDouble();
    // Zero, a negative number or text that is no number all become one run, so each format has at
    // least one time to take a median of.
    const int runs = std::max(1, parser.value(runs_option).toInt());
    const QString wpm = parser.value(wpm_option);
    const QString tone = parser.value(tone_option);
    const QString program = parser.value(program_option);
    const QStringList formats = parser.value(formats_option).split(QLatin1Char(','));
    // A path given by hand wins over the search. An empty result means that no ebook2cw was found,
    // and the loop below then skips the comparison.
    const QString ebook2cw = parser.isSet(ebook2cw_option)
                                 ? parser.value(ebook2cw_option)
                                 : QStandardPaths::findExecutable(QStringLiteral("ebook2cw"));

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    double text_seconds = 0;
    const QByteArray text = make_text(minutes, wpm.toDouble(), text_seconds);
    const QString text_path = folder.filePath(QStringLiteral("text.txt"));
    {
        // The block closes the file before any program is started, so the buffered text is on disk
        // when they read it.
        QFile file(text_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
    }
    std::printf("text: %lld bytes, %.1f min of Morse at %s WPM, tone %s Hz; %d run(s) each\n",
                static_cast<long long>(text.size()), text_seconds / 60, qPrintable(wpm),
                qPrintable(tone), runs);
    std::printf("kestrun:  %s\n", qPrintable(program));
    std::printf("ebook2cw: %s\n",
                ebook2cw.isEmpty() ? "ebook2cw not installed" : qPrintable(ebook2cw));

    // ebook2cw writes <prefix>0000.<ext>, numbering its chapters.
    const QStringList compared = {QStringLiteral("ogg"), QStringLiteral("mp3")};
    std::map<QString, Figures> ours;
    std::map<QString, Figures> theirs;
    // Each pass takes every format through both programs before the next pass begins, so a slow
    // spell of the machine tends to hit both sides rather than all runs of one.
    for (int run = 0; run < runs; ++run) {
        for (const QString& format : formats) {
            const QString output = folder.filePath(QStringLiteral("ours.") + format);
            const Timing timing = timed(
                program, {"--export", text_path, "--output", output, "--wpm", wpm, "--tone", tone},
                folder.path());
            Figures& figures = ours[format];
            // A failed run still adds its times to the lists; the mark in the printed row tells
            // that the figures include one.
            figures.failed = figures.failed || !timing.ok;
            figures.wall.push_back(timing.wall_s);
            figures.cpu.push_back(timing.cpu_s);
            // Reading the file back happens after the clock has stopped, and must come before the
            // removal. Removing it keeps a later failed run from being measured by an earlier
            // run's file.
            figures.sound = sound_of(output);
            QFile::remove(output);
            if (ebook2cw.isEmpty() || !compared.contains(format))
                continue;
            // The output prefix is relative and resolves against the working directory that
            // timed() sets. The list is built anew each time because the text path is appended to
            // it below.
            QStringList arguments = {"-w", wpm, "-f", tone, "-o", "theirs"};
            if (format == QLatin1String("ogg"))
                arguments << "-O";
            const Timing their_timing = timed(ebook2cw, arguments << text_path, folder.path());
            const QString their_output = folder.filePath(QStringLiteral("theirs0000.") + format);
            Figures& their_figures = theirs[format];
            their_figures.failed = their_figures.failed || !their_timing.ok;
            their_figures.wall.push_back(their_timing.wall_s);
            their_figures.cpu.push_back(their_timing.cpu_s);
            their_figures.sound = sound_of(their_output);
            QFile::remove(their_output);
        }
    }

    std::printf("\n%-8s %-9s %9s %9s %9s %8s %8s %9s\n", "format", "program", "wall s", "cpu s",
                "x real", "Hz", "MB", "audio min");
    // The "x real" column is seconds of audio per second of wall time: an hour written in 1.5 s
    // shows 3600 / 1.5 = 2400.
    auto row = [](const QString& format, const char* name, const Figures& figures) {
        const double wall = median(figures.wall);
        std::printf("%-8s %-9s %9.2f %9.2f %9.0f %8d %8.2f %9.2f%s\n", qPrintable(format), name,
                    wall, median(figures.cpu), wall > 0 ? figures.sound.seconds / wall : 0.0,
                    figures.sound.rate, figures.sound.megabytes, figures.sound.seconds / 60,
                    figures.failed ? "  (FAILED)" : "");
    };
    for (const QString& format : formats) {
        row(format, "kestrun", ours[format]);
        // Looked up with count(), since indexing the map would create an empty entry and print a
        // row of zeros for a program that never ran.
        if (theirs.count(format) > 0)
            row(format, "ebook2cw", theirs[format]);
    }
    std::printf("\n");
    for (const QString& format : formats) {
        const double wall = median(ours[format].wall);
        if (format == QLatin1String("wav"))
            std::printf("wav: %.2f s (target: at most 2 s)\n", wall);
        if (theirs.count(format) > 0) {
            // This is the ratio of the two medians, not the median of per-run ratios: 2 s against
            // 8 s prints 0.25.
            const double their_wall = median(theirs[format].wall);
            std::printf("%s: kestrun takes %.2f of ebook2cw's time (target: at most 0.5)\n",
                        qPrintable(format), their_wall > 0 ? wall / their_wall : 0.0);
        } else if (compared.contains(format)) {
            std::printf("%s: ebook2cw not installed, no comparison\n", qPrintable(format));
        }
    }
    return 0;
}
