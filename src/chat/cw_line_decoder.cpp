// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/cw_line_decoder.h"
#include "common/morse_speed.h"

#include "chat/chat_morse.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double LETTER_UNITS = 3.0;
constexpr double WORD_UNITS = 7.0;
constexpr double LINE_UNITS = 20.0;
const QString BLANK = QStringLiteral(" ");
} // namespace

CwLineDecoder::CwLineDecoder() = default;
CwLineDecoder::~CwLineDecoder() = default;

void CwLineDecoder::add_symbol(const QString& symbol, double now, double wpm, Spacing spacing)
{
    const double unit = morse_speed::unit_seconds(wpm);
    const double length = symbol == QStringLiteral(".") ? unit : 3.0 * unit;
    if (last_symbol_time > 0.0 && spacing == Spacing::Keyed)
        watch_gap(now - last_symbol_time, unit);
    if (adaptive) {
        // The space before this symbol may close the letter before it.
        take(adaptive->mark(now, now + length));
    }
    sequence += symbol;
    if (sequence.size() > MAX_SEQUENCE_LENGTH)
        sequence.truncate(MAX_SEQUENCE_LENGTH);
    letter_timeout = LETTER_UNITS * unit;
    last_symbol_time = now + length;
}

void CwLineDecoder::watch_gap(double gap, double unit)
{
    const double units = gap / unit;
    // Silences longer than a word space tell nothing of a hand.
    if (units < 0.0 || units > 10.0 || adaptive)
        return;
    const double off =
        std::min({std::fabs(units - 1.0), std::fabs(units - 3.0), std::fabs(units - 7.0)});
    off_gaps.push_back(off > OFF_UNITS);
    if (static_cast<int>(off_gaps.size()) > GAPS_WATCHED)
        off_gaps.pop_front();
    if (std::count(off_gaps.begin(), off_gaps.end(), true) >= OFF_GAPS) {
        adaptive = std::make_unique<AdaptiveDecoder>(morse_speed::wpm_for_unit(unit));
        // The letter being keyed is closed by the spaces read from now on.
    }
}

void CwLineDecoder::close_letter()
{
    if (sequence.isEmpty())
        return;
    current_text += chat_morse::decode(sequence);
    sequence.clear();
}

void CwLineDecoder::take(const AdaptiveDecoder::Output& output)
{
    // The sender's own symbols are kept; the adaptive decoder says only where
    // the letters and words end.
    if (!output.completed.isEmpty())
        close_letter();
    if (output.word_space && !current_text.isEmpty() && !current_text.endsWith(QLatin1Char(' ')))
        current_text += QLatin1Char(' ');
}

QString CwLineDecoder::pass(double now, const QString& nick)
{
    // One reading for the whole pass: a late tick may finish the letter, the
    // word and the line at once, and must judge all three on the same silence.
    const double elapsed = now - last_symbol_time;
    if (adaptive) {
        take(adaptive->silence(now));
        const QString text = current_text.trimmed();
        if (text.isEmpty() || !sequence.isEmpty() || elapsed < LINE_UNITS * adaptive->unit())
            return {};
        current_text.clear();
        return nick + QStringLiteral(": ") + text + QStringLiteral("\n");
    }
    const double unit = letter_timeout / LETTER_UNITS;

    if (!sequence.isEmpty() && elapsed >= letter_timeout) {
        current_text += chat_morse::decode(sequence);
        sequence.clear();
    }
    if (!current_text.isEmpty() && !current_text.endsWith(BLANK) && elapsed >= WORD_UNITS * unit)
        current_text += BLANK;

    const QString text = current_text.trimmed();
    if (text.isEmpty() || elapsed < LINE_UNITS * unit)
        return {};
    current_text.clear();
    return nick + QStringLiteral(": ") + text + QStringLiteral("\n");
}
