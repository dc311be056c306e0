// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Speed and unit, the one conversion the program uses. "PARIS " is 50 units
// long, so at W words per minute a unit (one dot) lasts 60 / (50 W) = 1.2 / W
// seconds.
namespace morse_speed {

// The unit in seconds. Each caller keeps the speed within its own bounds
// first: the dial's, or the lowest speed taken from a peer.
constexpr double unit_seconds(double wpm)
{
    return 1.2 / wpm;
}

// The speed whose unit lasts `unit` seconds.
constexpr double wpm_for_unit(double unit)
{
    return 1.2 / unit;
}

// Farnsworth spacing, for an effective speed below the keying speed: the
// characters keep the keying speed c, and the silences stretch so the text
// as a whole goes at the effective speed s. With the word PARIS (50 units,
// 31 of them inside its characters) a word's spacing takes
//     ta = (60 c - 37.2 s) / (s c) seconds,
// 3/19 of it after each character and 7/19 after each word.
struct StretchedGaps {
    double character_s = 0;
    double word_s = 0;
};

constexpr StretchedGaps farnsworth_gaps(double wpm, double effective_wpm)
{
    const double spacing = (60.0 * wpm - 37.2 * effective_wpm) / (effective_wpm * wpm);
    return {spacing * 3.0 / 19.0, spacing * 7.0 / 19.0};
}

} // namespace morse_speed
