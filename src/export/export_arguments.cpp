// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_arguments.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// The bounds of each value, shown in --help and in the errors alike.
constexpr double MIN_WPM = 5;
constexpr double MAX_WPM = 60;
constexpr double MIN_TONE_HZ = 300;
constexpr double MAX_TONE_HZ = 1000;
constexpr double MIN_SNR_DB = -15;
constexpr double MAX_SNR_DB = 40;
constexpr double MIN_QSB_HZ = 0.05;
constexpr double MAX_QSB_HZ = 1;
constexpr double MAX_QRN_PER_SECOND = 10;
constexpr int MAX_QRM_STATIONS = 5;
constexpr double MIN_BANDWIDTH_HZ = 100;
constexpr double MAX_BANDWIDTH_HZ = 3000;
constexpr int MAX_SPEED_STEP_MINUTES = 1440;
constexpr int MIN_RATE = 8000;
constexpr int MAX_RATE = 192000;

// The literals passed here are plain ASCII, which Latin-1 reads unchanged.
QString name(const char* text)
{
    return QString::fromLatin1(text);
}

// QCommandLineOption wants the description before the value's name, the reverse of the order here.
// The value's name is also what makes the option take a value.
QCommandLineOption option(const char* option_name, const char* value, const char* description)
{
    return QCommandLineOption(name(option_name), name(description), name(value));
}

// The 'g' format drops trailing zeros, so a bound reads "5" or "0.05" in a message.
QString number_text(double value)
{
    return QString::number(value, 'g', 10);
}

// The checks share one shape: read the option if given, or leave the default.
class Reader {
  public:
    // Only a reference is kept, so the parser must outlive the Reader.
    explicit Reader(const QCommandLineParser& arguments) : parser(arguments) {}

    // Empty while all is well. The first failure stays here and turns the checks after it into
    // no-ops, so the caller need look only once, at the end.
    QString error;

    bool given(const char* option_name) const { return parser.isSet(name(option_name)); }

    QString text(const char* option_name) const { return parser.value(name(option_name)); }

    // A decimal number within [min, max].
    void number(const char* option_name, double min, double max, double& value)
    {
        // An option not given keeps its default without a range check: effective_wpm stays 0
        // although the least that can be typed is 5.
        if (!error.isEmpty() || !given(option_name))
            return;
        bool ok = false;
        const double read = text(option_name).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(read) || read < min || read > max) {
            fail(option_name,
                 QStringLiteral("a number from %1 to %2").arg(number_text(min), number_text(max)));
            return;
        }
        // Reached only by a good value, so a refused one leaves the default in place.
        value = read;
    }

    // A whole number within [min, max].
    void whole_number(const char* option_name, int min, int max, int& value)
    {
        if (!error.isEmpty() || !given(option_name))
            return;
        bool ok = false;
        // Text such as "2.5" or a number too large for an int clears ok, and is refused like one
        // out of range.
        const int read = text(option_name).trimmed().toInt(&ok, 10);
        if (!ok || read < min || read > max) {
            fail(option_name, QStringLiteral("a whole number from %1 to %2").arg(min).arg(max));
            return;
        }
        value = read;
    }

    // Builds a line such as "--wpm takes a number from 5 to 60, not '90'". All three parts go into
    // one arg() call, so a %1 typed by the user is not taken for a place holder.
    void fail(const char* option_name, const QString& wanted)
    {
        if (error.isEmpty())
            error = QStringLiteral("--%1 takes %2, not '%3'")
                        .arg(name(option_name), wanted, text(option_name));
    }

  private:
    const QCommandLineParser& parser;
};

// Case and surrounding blanks do not matter: " Bug " is a bug. An unknown word gives an empty
// result and leaves the error to the caller.
std::optional<Fist::Kind> fist_kind(const QString& text)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("ideal"))
        return Fist::Kind::Ideal;
    if (word == QLatin1String("hand"))
        return Fist::Kind::Hand;
    if (word == QLatin1String("bug"))
        return Fist::Kind::Bug;
    if (word == QLatin1String("straight"))
        return Fist::Kind::StraightKey;
    return std::nullopt;
}

// Fills the options in place and stops changing them usefully at the first error, after which
// parse() drops them all.
void read_values(Reader& reader, ExportOptions& options)
{
    // Must be read before effective-wpm, whose upper bound it is: --wpm 25 allows 5 to 25 there,
    // and without --wpm the default of 20 is the limit.
    reader.number("wpm", MIN_WPM, MAX_WPM, options.wpm);
    // At most the character speed: Farnsworth spacing only ever stretches.
    reader.number("effective-wpm", MIN_WPM, options.wpm, options.effective_wpm);
    reader.number("tone", MIN_TONE_HZ, MAX_TONE_HZ, options.tone_hz);
    // Having a value at all is what turns the noise on, so snr_db may be set only when the option
    // is given. It goes through a local because number() needs a plain double.
    if (reader.error.isEmpty() && reader.given("snr")) {
        double snr = 0;
        reader.number("snr", MIN_SNR_DB, MAX_SNR_DB, snr);
        options.snr_db = snr;
    }
    if (reader.error.isEmpty() && reader.given("qsb")) {
        // 0 turns the fading off, as in the band's conditions.
        bool ok = false;
        const double read = reader.text("qsb").trimmed().toDouble(&ok);
        // Not a job for number(), as the accepted values are not one range: 0 and 0.05 pass but
        // 0.03 does not. A NaN fails each comparison and is refused too.
        if (ok && (read == 0 || (read >= MIN_QSB_HZ && read <= MAX_QSB_HZ)))
            options.qsb_bandwidth_hz = read;
        else
            reader.fail("qsb", QStringLiteral("0 (none) or a number from %1 to %2")
                                   .arg(number_text(MIN_QSB_HZ), number_text(MAX_QSB_HZ)));
    }
    reader.number("qrn", 0, MAX_QRN_PER_SECOND, options.qrn_per_second);
    reader.whole_number("qrm", 0, MAX_QRM_STATIONS, options.qrm_stations);
    // Unlike qsb, a typed 0 is refused here; having no filter means leaving the option out.
    reader.number("bandwidth", MIN_BANDWIDTH_HZ, MAX_BANDWIDTH_HZ, options.bandwidth_hz);
    if (reader.error.isEmpty() && reader.given("fist")) {
        if (const std::optional<Fist::Kind> kind = fist_kind(reader.text("fist")))
            options.fist = *kind;
        else
            reader.fail("fist", QStringLiteral("ideal, hand, bug or straight"));
    }
    if (reader.error.isEmpty() && reader.given("seed")) {
        bool ok = false;
        // Read as 64 bits, since whole_number() stops at the largest int. Without the option the
        // seed stays empty, and the export draws a random one.
        const qulonglong seed = reader.text("seed").trimmed().toULongLong(&ok, 10);
        if (ok)
            options.seed = seed;
        else
            reader.fail("seed", QStringLiteral("a whole number from 0 to %1")
                                    .arg(std::numeric_limits<std::uint64_t>::max()));
    }
    // The least is 1, so the default of 0, one speed throughout, comes only from leaving the
    // option out.
    reader.whole_number("speed-step-minutes", 1, MAX_SPEED_STEP_MINUTES,
                        options.speed_step_minutes);
    if (reader.error.isEmpty() && reader.given("chapter-separator")) {
        // Not trimmed, unlike the other values: a blank anywhere, even at an end, is an error. An
        // empty word is refused because an empty chapter_separator means a single file.
        const QString word = reader.text("chapter-separator");
        if (word.isEmpty() || word.contains(QRegularExpression(QStringLiteral("\\s"))))
            reader.fail("chapter-separator", QStringLiteral("one word"));
        else
            options.chapter_separator = word;
    }
}

} // namespace

// requested() and parse() both register this list, so they agree on which options take a value.
// The help spells out bounds and defaults as text, so a change to a constant above or to a default
// in ExportOptions has to be repeated here.
QList<QCommandLineOption> ExportArguments::options()
{
    return {
        option("export", "TEXT",
               "Render the UTF-8 text file TEXT (- for standard input) in Morse to an audio "
               "file and exit: no window, sound device or paddle is used."),
        option("output", "FILE",
               "The audio file to write; its extension picks the format: .wav, .flac, .ogg "
               "(Vorbis), .opus or .mp3."),
        option("wpm", "WPM", "Character speed, 5 to 60 words per minute (default 20)."),
        option("effective-wpm", "WPM",
               "Farnsworth spacing: stretch the gaps so the text goes at this speed, 5 up to "
               "--wpm (default: no stretching)."),
        option("tone", "HZ", "Tone pitch, 300 to 1000 Hz (default 600)."),
        option("snr", "DB",
               "Add band noise, the signal this many dB (-15 to 40) above the noise in "
               "500 Hz (default: no noise)."),
        option("qsb", "HZ", "Fading, its bandwidth 0.05 to 1 Hz (default: none)."),
        option("qrn", "PER_SECOND", "Static crashes and clicks, 0 to 10 a second (default 0)."),
        option("qrm", "STATIONS", "Interfering stations nearby, 0 to 5 (default 0)."),
        option("bandwidth", "HZ",
               "Receiver filter width around the tone, 100 to 3000 Hz (default: no filter)."),
        option("fist", "KIND",
               "How the text is keyed: ideal, hand, bug or straight (default ideal)."),
        option("seed", "N",
               "Seed of everything random (fist, noise, fading, interference), for the same "
               "file again (default: a fresh one each run)."),
        option("speed-step-minutes", "N",
               "Send 1 WPM faster after every N minutes of audio (from the start of each "
               "file), up to 60 WPM (default: one speed)."),
        option("chapter-separator", "WORD",
               "Start a new file at each word of the text equal to WORD: FILE's name plus "
               "-001, -002, ... (book.ogg: book-001.ogg, book-002.ogg)."),
        option("rate", "HZ",
               "Sample rate, 8000 to 192000 Hz (default 44100 for .wav and .flac, 8000 for "
               "the lossy formats; .opus and .mp3 take only some)."),
    };
}

bool ExportArguments::requested(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Lets one dash do for two: -export is read as --export, not as a run of one-letter options.
    // parse() sets the same mode, and the two must match.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options());
    // Mistakes in the rest are for parse() to report.
    parser.parse(arguments);
    // Options recognised before or after a mistake still count as set, so "--export a.txt --wmp
    // 30" is an export, and parse() then names the unknown option.
    return parser.isSet(QStringLiteral("export"));
}

ExportArguments::Result ExportArguments::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options());
    // Fails on an unknown option or a missing value. Unknown names come first, with a message of
    // their own; the rest use the parser's text.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString& first = unknown.first();
            // The parser gives names without their dashes, so they are put back by length: -x, but
            // --wmp.
            const QString dashes = first.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
            return {std::nullopt,
                    QStringLiteral("unknown option %1%2 (see kestrun --help)").arg(dashes, first)};
        }
        return {std::nullopt, parser.errorText()};
    }
    // Catches a path with a blank left unquoted: "--export my book.txt" leaves book.txt over.
    if (!parser.positionalArguments().isEmpty())
        return {std::nullopt, QStringLiteral("unexpected argument '%1' (see kestrun --help)")
                                  .arg(parser.positionalArguments().first())};

    // Starts from the defaults of ExportOptions; the steps below replace only what was given.
    ExportOptions wanted;
    wanted.text_path = parser.value(QStringLiteral("export"));
    // value() is empty for an option not given, so this covers both a missing --export and an
    // empty name.
    if (wanted.text_path.isEmpty())
        return {std::nullopt, QStringLiteral("--export needs the text file to read")};
    if (!parser.isSet(QStringLiteral("output")) || parser.value(QStringLiteral("output")).isEmpty())
        return {std::nullopt,
                QStringLiteral("--output FILE is missing: where should the audio go?")};
    wanted.output_path = parser.value(QStringLiteral("output"));
    const std::optional<SoundFileFormat> format = sound_file_format::from_path(wanted.output_path);
    if (!format)
        return {std::nullopt,
                QStringLiteral("cannot tell the format of '%1': its name must end in %2")
                    .arg(wanted.output_path, sound_file_format::known_extensions())};
    wanted.format = *format;
    // Has to come before the rate is read below: whole_number() keeps this value when --rate is
    // absent and replaces it otherwise.
    wanted.sample_rate = sound_file_format::default_sample_rate(*format);

    Reader reader(parser);
    read_values(reader, wanted);
    // Checks the overall range only. Whether the chosen format takes the rate is asked of the
    // writer in ExportCommand::run().
    reader.whole_number("rate", MIN_RATE, MAX_RATE, wanted.sample_rate);
    // One test is enough for all the values, as the reader holds on to its first error.
    if (!reader.error.isEmpty())
        return {std::nullopt, reader.error};
    return {wanted, QString()};
}
