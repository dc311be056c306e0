// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/fist.h"

Fist Fist::typical(Kind kind)
{
    Fist fist;
    fist.kind = kind;
    switch (kind) {
    case Kind::Ideal:
        break;
    case Kind::Hand:
        // A fair operator on a paddle and a keyer-less hand: a little
        // uneven, dashes on the long side, letters and words pulled apart.
        fist.spread = 0.1;
        fist.dah_ratio = 3.2;
        fist.letter_spacing = 1.2;
        fist.word_spacing = 1.3;
        fist.drift = 0.05;
        break;
    case Kind::Bug:
        // The pendulum's dots are exact; the thumb's dashes come out long,
        // the famous swing of a bug.
        fist.spread = 0.08;
        fist.dah_ratio = 3.6;
        fist.letter_spacing = 1.1;
        fist.word_spacing = 1.2;
        fist.drift = 0.03;
        break;
    case Kind::StraightKey:
        // The most uneven of all and the most wandering; the marks also come
        // out heavy (the timing weights every straight key's marks).
        fist.spread = 0.15;
        fist.dah_ratio = 3.3;
        fist.letter_spacing = 1.3;
        fist.word_spacing = 1.5;
        fist.drift = 0.08;
        break;
    }
    return fist;
}
