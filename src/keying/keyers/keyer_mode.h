// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

// The lengths a keyer works with, in samples of the sound clock (44,100 a
// second). The dot is one unit; the dash is made from the exact three units in
// seconds, so both have the very sample counts of the tones the program has
// always made (2,646 and 7,938 at 20 WPM).
struct ElementTiming {
    std::int64_t unit = 0;
    std::int64_t dot = 0;
    std::int64_t dash = 0;
};

// One keying behaviour (the decoder's basic keyer, the chat's keyer, and any
// mode added later): decides which element starts when, from paddle edges.
// It is driven on the sound thread only: nothing here may allocate, lock or
// wait. Time is a sample position on the engine's clock.
class KeyerMode {
  public:
    struct Element {
        char symbol = '.';       // '.' or '-'
        std::int64_t length = 0; // samples; 0 = sounds while its paddle is held
                                 // and ends at that paddle's release edge
    };

    virtual ~KeyerMode() = default;

    // Paddle levels changed at `at` (edges come in time order).
    virtual void paddles_changed(std::int64_t at, bool dot, bool dash) = 0;

    // The engine is free to start an element at `at`: it is idle, or one unit
    // has passed since the last clocked element ended (no gap is forced after
    // a held element). The engine asks at that moment and again at every edge
    // while idle. Returns the element to start at `at`, or nothing.
    virtual std::optional<Element> next_element(std::int64_t at, const ElementTiming& timing) = 0;

    // Back to rest (its tab hidden, the text cleared).
    virtual void reset() = 0;
};
