// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/cw_line_decoder.h"

#include "chat/chat_morse.h"

namespace {
constexpr double LETTER_UNITS = 3.0;
constexpr double WORD_UNITS = 7.0;
constexpr double LINE_UNITS = 20.0;
const QString BLANK = QStringLiteral(" ");
} // namespace

void CwLineDecoder::add_symbol(const QString& symbol, double now, double wpm)
{
    sequence += symbol;
    if (sequence.size() > MAX_SEQUENCE_LENGTH)
        sequence.truncate(MAX_SEQUENCE_LENGTH);
    const double unit = 1.2 / wpm;
    letter_timeout = LETTER_UNITS * unit;
    last_symbol_time = now + (symbol == QStringLiteral(".") ? unit : 3.0 * unit);
}

QString CwLineDecoder::pass(double now, const QString& nick)
{
    // One reading for the whole pass: a late tick may finish the letter, the
    // word and the line at once, and must judge all three on the same silence.
    const double elapsed = now - last_symbol_time;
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
