// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// How long sent text lasts by the timing of Morse: a dot is one unit, a dash
// three, with one unit between the elements of a character, three between
// characters and seven between words; the unit is 1.2 / WPM seconds. Below the
// character speed, a Farnsworth effective speed stretches the gaps between
// characters and words so the text as a whole goes at it: PARIS has 31 units
// inside its characters, so a word's spacing takes ta = (60 c - 37.2 s) / (s c)
// seconds, 3/19 of it after each character and 7/19 after each word. The
// export plans its speed steps with it; an ideal fist keys exactly this.
struct MorseTiming {
    double unit_s = 0;
    double character_gap_s = 0; // between two characters of a word
    double word_gap_s = 0;      // between two words

    // effective_wpm: 0 or not below wpm for the ordinary spacing.
    static MorseTiming for_speeds(double wpm, double effective_wpm);

    // A word as MorseTextReader gives it (upper-case characters of the table,
    // prosigns in angle brackets), from its first element to the end of its
    // last: no gap after it.
    double word_seconds(const QString& word) const;
};
