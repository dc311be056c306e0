// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// Farnsworth spacing: characters keep the keying speed c, and the silences
// between characters and words are stretched so that the text as a whole
// goes at the slower effective speed s. With the word PARIS (50 units, 31 of
// them inside its characters) the spacing of one word takes
//     ta = (60 c - 37.2 s) / (s c) seconds,
// 3/19 of it after each character and 7/19 after each word.
struct FarnsworthSpacing {
    double character_gap = 0; // seconds of silence between two characters
    double word_gap = 0;      // seconds of silence between two words

    // The spacing for keying speed wpm and effective speed effective_wpm;
    // nothing when the effective speed is off (0 or less) or not below wpm,
    // where the ordinary spacing holds.
    static std::optional<FarnsworthSpacing> from_speeds(int wpm, int effective_wpm);
};
