// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/chat_keyer.h"

// Paddle changes give no symbol themselves: next_element reads the stored levels when asked, so a
// press released before then is lost.
void ChatKeyer::paddles_changed(std::int64_t, bool dot, bool dash)
{
    dot_down = dot;
    dash_down = dash;
    // Both paddles open: the next squeeze starts with a dot again.
    if (!dot && !dash)
        toggle = '.';
}

std::optional<KeyerMode::Element> ChatKeyer::next_element(std::int64_t, const ElementTiming& timing)
{
    // With both open, choose_symbol would still give a symbol and, if iambic, turn the
    // alternation.
    if (!dot_down && !dash_down)
        return std::nullopt;
    const char symbol = choose_symbol(dot_down, dash_down);
    return Element{symbol, symbol == '.' ? timing.dot : timing.dash};
}

char ChatKeyer::choose_symbol(bool dot, bool dash)
{
    if (dot && !dash)
        return '.';
    if (dash && !dot)
        return '-';
    if (!iambic)
        return '.';
    // Single paddles leave toggle alone: squeeze, lone dash, squeeze gives dot, dash, dash.
    const char symbol = toggle;
    toggle = symbol == '.' ? '-' : '.';
    return symbol;
}

void ChatKeyer::reset()
{
    dot_down = false;
    dash_down = false;
    toggle = '.';
}
