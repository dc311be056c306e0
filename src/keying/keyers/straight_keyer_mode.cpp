// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/keyers/straight_keyer_mode.h"

// Keeps the dot paddle's level and, while it is down, answers each request with a held element,
// whose symbol is always a dot.
void StraightKeyerMode::paddles_changed(std::int64_t, bool dot, bool)
{
    key_down = dot;
}

std::optional<KeyerMode::Element> StraightKeyerMode::next_element(std::int64_t,
                                                                  const ElementTiming&)
{
    if (key_down)
        return Element{'.', 0};
    return std::nullopt;
}
