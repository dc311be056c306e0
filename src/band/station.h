// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/fist.h"

#include <QString>

// One station on the band: what it sends and how.
struct Station {
    // Characters of MorseTable::Subset::All (any case), spaces between
    // words, prosigns in angle brackets (<AR>, <SK>, <BT>, <KN>) sent as one
    // character; characters without a code are skipped.
    QString text;
    double wpm = 20;
    double effective_wpm = 0; // Farnsworth: below wpm stretches the gaps
    double pitch_hz = 600;
    double level_db = 0; // against the scene's reference level
    double start_s = 0;  // its first element, from the scene's start
    Fist fist;
    double qsb_bandwidth_hz = 0; // 0: steady
    double flutter_hz = 0;       // 0: none
    // Fixed gaps in seconds instead of those the speeds give (the trainer's
    // items keep 5 units between characters): 0 takes them from the speeds.
    double character_gap_s = 0;
    double word_gap_s = 0;
    // Soft (raised-cosine, about 5 ms) keying edges. Off: each element is
    // exactly the tone synthesize_tone (src/audio/tone.h) makes for its
    // length, placed at sample floor(start x 44,100): the clean sound.
    bool shaped_edges = true;
    // Sends its text again and again until the scene ends (QRM).
    bool repeat = false;
};
