// SPDX-License-Identifier: GPL-3.0-or-later
#include "synthetic_fist.h"

#include "decoder/morse_code.h"
#include "keying/reading/adaptive_decoder.h"

// Simulates hand keying and its reading: key() turns text into timed marks, and read() feeds such
// marks to a decoder and gathers the text. Every stretch draws from one generator, so the order of
// calls, letter_space() and word_space() included, decides the timings.
SyntheticFist::SyntheticFist(double speed, double spread, double dash_ratio, std::uint32_t seed)
    : wpm(speed), jitter(spread), ratio(dash_ratio), random(seed)
{
}

// Uniform in [1 - jitter, 1 + jitter], from the generator's raw output so the
// figures are the same with every standard library.
double SyntheticFist::stretch()
{
    // The division gives [0, 1). With a jitter of 0.2, a draw of 0.25 gives a factor of 0.9.
    const double uniform = double(random()) / 4294967296.0;
    return 1.0 + jitter * (2.0 * uniform - 1.0);
}

double SyntheticFist::key(const QString& text, double start, std::vector<Mark>& marks)
{
    double t = start;
    bool first = true;
    bool word_ended = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            // Only noted here and applied before the next keyed character, so leading, trailing
            // and repeated blanks add no time.
            word_ended = true;
            continue;
        }
        const QString code = decoder_morse::reverse_table().value(QString(c));
        if (code.isEmpty())
            continue;
        if (!first)
            t += word_ended ? word_space() : letter_space();
        first = false;
        word_ended = false;
        for (int i = 0; i < code.size(); ++i) {
            if (i > 0)
                t += unit() * stretch();
            // At 20 wpm a unit is 0.06 s, so a dash with ratio 3 lasts 0.18 s before stretching.
            const double length = (code[i] == QLatin1Char('.') ? 1.0 : ratio) * unit() * stretch();
            marks.push_back({t, t + length});
            t += length;
        }
    }
    return t;
}

QString SyntheticFist::random_text(int characters, std::uint32_t seed)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    std::mt19937 pick(seed);
    QString text;
    int in_word = 0;
    int word_length = 2 + int(pick() % 5);
    for (int i = 0; i < characters; ++i) {
        // A blank goes in only when another character follows, so the text never ends in one.
        // Blanks don't count towards `characters`.
        if (in_word == word_length) {
            text += QLatin1Char(' ');
            in_word = 0;
            word_length = 2 + int(pick() % 5);
        }
        text += alphabet[int(pick() % alphabet.size())];
        ++in_word;
    }
    return text;
}

// Alternates each mark with polls of the silence after it, in time order. `poll` must be above
// zero or the inner loop would not advance.
QString SyntheticFist::read(AdaptiveDecoder& decoder, const std::vector<Mark>& marks, double poll)
{
    QString text;
    auto take = [&](const auto& output) {
        if (!output.completed.isEmpty())
            text += decoder_morse::decode(output.completed);
        // Keeps blanks from leading the text or doubling.
        if (output.word_space && !text.isEmpty() && !text.endsWith(QLatin1Char(' ')))
            text += QLatin1Char(' ');
    };
    for (std::size_t i = 0; i < marks.size(); ++i) {
        take(decoder.mark(marks[i].start, marks[i].end));
        // The last mark has no successor, so a minute of silence is allowed for the decoder to
        // finish the final character.
        const double next = i + 1 < marks.size() ? marks[i + 1].start : marks[i].end + 60.0;
        for (double t = marks[i].end + poll; t < next; t += poll) {
            take(decoder.silence(t));
            // Nothing more can happen in a long silence once the word is out.
            if (t - marks[i].end > 30 * decoder.unit())
                break;
        }
    }
    return text.trimmed();
}
