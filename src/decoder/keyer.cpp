/*
 * Turns paddle levels and the time into dots and dashes, and reads the silence after them as the
 * end of a character or a word. A tick first ends an element whose time is up, then starts the
 * next one if a paddle is held, or else measures the gap. The elements gather in one sequence,
 * handed over and emptied at three units of silence.
 */
#include "decoder/keyer.h"

namespace {
const QString DOT = QStringLiteral(".");
const QString DASH = QStringLiteral("-");
} // namespace

Keyer::Tick Keyer::process_keyer(double now, bool dot, bool dash, double unit, bool iambic)
{
    Tick tick;
    if (element_active) {
        if (now < element_end_time)
            return tick;
        element_active = false;
        // Counted from the tick that notices the end, so a late tick never shortens the silence.
        next_element_start_time = now + unit; // one unit of silence between elements
        start_gap(now);
    }
    if (dot || dash) {
        // While a paddle is held no silence is evaluated.
        if (now >= next_element_start_time) {
            tick.started_symbol = choose_symbol_to_send(dot, dash, iambic);
            append_symbol(tick.started_symbol, now, unit);
        }
        return tick;
    }
    if (!gap_active)
        return tick;
    const double gap = now - gap_start_time;
    // With a unit of 0.06 s the character is due at 0.18 s and the word at 0.42 s. After a long
    // pause between ticks both can come due in one tick.
    if (!letter_committed && gap >= 3.0 * unit) {
        tick.letter_due = true;
        tick.completed = sequence;
        sequence.clear();
        letter_committed = true;
    }
    if (letter_committed && !word_committed && gap >= 7.0 * unit) {
        tick.word_due = true;
        word_committed = true;
    }
    return tick;
}

QString Keyer::choose_symbol_to_send(bool dot, bool dash, bool iambic)
{
    if (dot && dash) {
        if (!iambic)
            return DOT;
        // Only a squeeze turns the toggle; single-paddle elements leave it alone.
        const QString symbol = iambic_toggle;
        iambic_toggle = (symbol == DOT) ? DASH : DOT;
        return symbol;
    }
    if (dot)
        return DOT;
    if (dash)
        return DASH;
    return QString();
}

void Keyer::append_symbol(const QString& symbol, double now, double unit)
{
    const double duration = (symbol == DOT) ? unit : 3.0 * unit;
    element_active = true;
    element_end_time = now + duration;
    sequence += symbol;
    stop_gap();
}

void Keyer::start_gap(double now)
{
    gap_active = true;
    gap_start_time = now;
    letter_committed = false;
    word_committed = false;
}

void Keyer::stop_gap()
{
    gap_active = false;
    letter_committed = false;
    word_committed = false;
}

void Keyer::reset_decoder_state()
{
    sequence.clear();
    element_active = false;
    element_end_time = 0.0;
    gap_active = false;
    gap_start_time = 0.0;
    letter_committed = false;
    word_committed = false;
    next_element_start_time = 0.0;
    iambic_toggle = DOT;
}
