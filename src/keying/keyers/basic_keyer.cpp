// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/keyers/basic_keyer.h"

// Paddle changes only update the levels; next_element() reads them when asked, so a press already
// released by then gives no element. With both paddles down an iambic keyer alternates through
// toggle, which starts at a dot after reset().
void BasicKeyer::paddles_changed(std::int64_t, bool dot, bool dash)
{
    dot_down = dot;
    dash_down = dash;
    if (!dot && !dash && release == Release::RestartsAlternation)
        toggle = '.';
}

std::optional<KeyerMode::Element> BasicKeyer::next_element(std::int64_t,
                                                           const ElementTiming& timing)
{
    if (!dot_down && !dash_down)
        return std::nullopt;
    const char symbol = choose_symbol();
    return Element{symbol, symbol == '.' ? timing.dot : timing.dash};
}

char BasicKeyer::choose_symbol()
{
    if (dot_down && dash_down) {
        if (!iambic)
            return '.';
        const char symbol = toggle;
        toggle = symbol == '.' ? '-' : '.';
        return symbol;
    }
    // A lone paddle leaves toggle alone, so it has no say in how the next squeeze opens.
    return dot_down ? '.' : '-';
}

void BasicKeyer::reset()
{
    dot_down = false;
    dash_down = false;
    toggle = '.';
}
