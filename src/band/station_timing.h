// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_random.h"
#include "band/fist.h"
#include "band/sent_text.h"
#include "band/station.h"

#include <vector>

// When a station's key closes and opens: its text keyed by its fist at its
// speeds, in seconds from the scene's start. An ideal fist keys exactly as
// the trainer always has (the start times made by adding lengths in seconds,
// in the same order), so its elements land on the same samples; the other
// fists draw every length around the ideal one.
class StationTiming {
  public:
    struct Element {
        double start = 0;   // seconds from the scene's start
        double seconds = 0; // how long the key is down
        bool dash = false;
    };

    StationTiming(const Station& station, BandRandom numbers);

    // Keys the whole text once, its first element at `start`; appends the
    // elements and returns when the last of them ends (`start` for a text
    // with nothing to key).
    double key(double start, std::vector<Element>& elements);
    // Whether the text has anything to key.
    bool keys_anything() const { return !characters.empty(); }
    // The silence before the text starts again, as between two words.
    double gap_before_repeat(double t) { return gap_between(true, t); }

    double unit() const { return unit_s; }
    // The silences the speeds (or the fixed gaps) give, before any fist.
    double character_gap() const { return character_gap_s; }
    double word_gap() const { return word_gap_s; }

  private:
    // The speed's wander at a moment: a factor on the keying speed.
    double speed_factor(double t) const;
    // A hand-made length around `nominal` seconds at a moment: drawn with the
    // fist's spread, slowed or hurried by the drift, never near zero.
    double by_hand(double nominal, double t);
    double mark(bool dash, double t);
    double gap_inside(bool after_dash, bool dash, double t);
    double gap_between(bool word, double t);

    std::vector<SentText::Character> characters;
    Fist fist;
    double unit_s = 0;
    double character_gap_s = 0;
    double word_gap_s = 0;
    BandRandom random;
    // The drift: a slow sine wave of random period and phase.
    double drift_period = 60;
    double drift_phase = 0;
    // What the last mark's weighting took from the gap after it.
    double owed = 0;
};
