// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/keyers/ultimatic_keyer_mode.h"

// Feeds paddle edges into the memory and chooses each element from held or remembered paddles, the
// later press winning when both are wanted. Each element started is reported back, which spends
// that symbol's memory and opens the next window.
void UltimaticKeyerMode::paddles_changed(std::int64_t at, bool dot, bool dash)
{
    memory.paddles_changed(at, dot, dash);
}

std::optional<KeyerMode::Element> UltimaticKeyerMode::next_element(std::int64_t,
                                                                   const ElementTiming& timing)
{
    const bool want_dot = memory.held('.') || memory.remembered('.');
    const bool want_dash = memory.held('-') || memory.remembered('-');
    char symbol = PaddleMemory::NONE;
    if (want_dot && want_dash)
        symbol = memory.last_pressed(); // also a remembered tap: it went down after the held one
    else if (want_dot)
        symbol = '.';
    else if (want_dash)
        symbol = '-';
    if (symbol == PaddleMemory::NONE) {
        // At rest, new presses are no longer stored as memory.
        memory.clear();
        return std::nullopt;
    }
    memory.element_started(symbol);
    return Element{symbol, symbol == '.' ? timing.dot : timing.dash};
}
