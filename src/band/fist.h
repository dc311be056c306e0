// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a station's hand shapes its Morse.
struct Fist {
    enum class Kind { Ideal, Hand, Bug, StraightKey };
    Kind kind = Kind::Ideal;
    // Standard deviation of each element's and gap's length, as a share of a
    // unit (0 to 0.5). Ideal ignores it; Bug applies it to dashes and gaps only.
    double spread = 0;
    // Dash length over dot length, 2.5 to 4 (3 is the standard).
    double dah_ratio = 3;
    // Factors on the gaps between letters and between words (0.5 to 2).
    double letter_spacing = 1;
    double word_spacing = 1;
    // Slow wander of the speed, as a share (0 to 0.2) over tens of seconds.
    double drift = 0;

    // A typical fist of each kind (Ideal: the defaults above).
    static Fist typical(Kind kind);
};
