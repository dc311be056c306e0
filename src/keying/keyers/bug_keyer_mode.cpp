// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/keyers/bug_keyer_mode.h"

// Answers each request for an element from the paddle levels and press times alone;
// element_started() is not called, so nothing is remembered.
void BugKeyerMode::paddles_changed(std::int64_t at, bool dot, bool dash)
{
    paddles.paddles_changed(at, dot, dash);
}

std::optional<KeyerMode::Element> BugKeyerMode::next_element(std::int64_t,
                                                             const ElementTiming& timing)
{
    const bool dot = paddles.held('.');
    const bool dash = paddles.held('-');
    // Pressed at the same sample, both give dots.
    if (dash && (!dot || paddles.last_pressed() == '-'))
        return Element{'-', 0};
    if (dot)
        return Element{'.', timing.dot};
    return std::nullopt;
}
