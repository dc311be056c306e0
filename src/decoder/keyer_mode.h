// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

// One keying behaviour: decides which element starts when, from the paddle
// edges. The keying engine owns the clock and the sound; a mode only answers
// when the engine is free to start an element. Times and lengths are counts
// of samples on the engine's clock.
class KeyerMode {
  public:
    struct Element {
        char symbol;         // '.' or '-'
        std::int64_t length; // samples; 0 = sounds while its paddle is held
                             // ('.' the dot paddle, '-' the dash paddle) and
                             // ends at that paddle's release
    };

    virtual ~KeyerMode() = default;

    // Paddle levels changed at `at` (edges come in time order).
    virtual void paddles_changed(std::int64_t at, bool dot, bool dash) = 0;

    // The engine is free to start an element at `at`: idle, or one unit after
    // the last clocked element ended (no gap follows a held element). Called at
    // that moment and again at every edge while idle. Returns the element to
    // start at `at`, or nothing, which leaves the engine idle.
    virtual std::optional<Element> next_element(std::int64_t at, std::int64_t unit) = 0;

    // Back to rest (tab hidden, device gone, settings changed).
    virtual void reset() = 0;
};
