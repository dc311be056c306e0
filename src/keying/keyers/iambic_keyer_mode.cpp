// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/keyers/iambic_keyer_mode.h"

namespace {
// Feeds paddle edges into the memory, then picks each element from held and remembered paddles.
// next_element() must tell the memory what starts, because the next choice alternates from that
// symbol.
char opposite(char symbol)
{
    return symbol == '.' ? '-' : '.';
}
} // namespace

void IambicKeyerMode::paddles_changed(std::int64_t at, bool dot, bool dash)
{
    memory.paddles_changed(at, dot, dash);
}

std::optional<KeyerMode::Element> IambicKeyerMode::next_element(std::int64_t,
                                                                const ElementTiming& timing)
{
    const char symbol = choose();
    if (symbol == PaddleMemory::NONE) {
        // Closes the window, so a later squeeze starts with first_pressed() instead of alternating
        // from the finished element.
        memory.clear();
        return std::nullopt;
    }
    memory.element_started(symbol);
    return Element{symbol, symbol == '.' ? timing.dot : timing.dash};
}

char IambicKeyerMode::choose() const
{
    const char last = memory.running();
    bool want_dot = memory.held('.') || memory.remembered('.');
    bool want_dash = memory.held('-') || memory.remembered('-');
    // Mode B: a squeeze during the element asks for the opposite one even
    // when both paddles are open again by now.
    if (mode_b && last != PaddleMemory::NONE && memory.squeezed()) {
        // For example, a squeeze released during a dot adds only the dash; the dash's own window
        // opens unsqueezed, so rest follows.
        want_dot = want_dot || last == '-';
        want_dash = want_dash || last == '.';
    }
    if (want_dot && want_dash)
        return last != PaddleMemory::NONE ? opposite(last) : memory.first_pressed();
    if (want_dot)
        return '.';
    if (want_dash)
        return '-';
    return PaddleMemory::NONE;
}
