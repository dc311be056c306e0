// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_random.h"

#include <array>
#include <cstdint>

// Atmospheric noise: at random moments (a Poisson process at the given
// rate), either a click, a burst of noise a millisecond or so long, or a
// static crash, a burst that rises within a few milliseconds and dies away
// exponentially over 50 to 500 ms. Levels are drawn against a background
// level: the band's noise, or a quarter of the reference peak without it.
class QrnSource {
  public:
    QrnSource(double per_second, double background_level, int rate, BandRandom numbers);

    // Adds the next `count` samples.
    void add(double* samples, int count);

  private:
    struct Burst {
        double amplitude = 0;    // RMS of the burst's noise at its peak
        double envelope = 0;     // where the burst is now, 0 to 1
        double rise = 0;         // added to the envelope per sample while rising
        double decay = 1;        // the envelope's factor per sample while falling
        std::int64_t rising = 0; // samples left to rise
        std::int64_t left = 0;   // samples left in all
    };

    void start_burst();
    std::int64_t next_interval();

    BandRandom random;
    double per_sample;
    double background;
    double sample_rate;
    std::int64_t until_next = 0;
    // At the highest rate two or three overlap at most; a burst that finds
    // every place taken is left out.
    std::array<Burst, 8> bursts{};
};
