// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// Farnsworth spacing for the exercises' speeds: characters keep the keying
// speed, and the silences between characters and words are stretched so
// that the text as a whole goes at the slower effective speed
// (morse_speed::farnsworth_gaps).
struct FarnsworthSpacing {
    double character_gap = 0; // seconds of silence between two characters
    double word_gap = 0;      // seconds of silence between two words

    // The spacing for keying speed wpm and effective speed effective_wpm;
    // nothing when the effective speed is off (0 or less) or not below wpm,
    // where the ordinary spacing holds.
    static std::optional<FarnsworthSpacing> from_speeds(int wpm, int effective_wpm);
};
