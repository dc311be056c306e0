// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_random.h"
#include "band/biquad.h"

#include <cstdint>

// Rayleigh fading, the way a signal that reaches us over many moving paths
// swells and sinks: complex Gaussian noise low-passed to the fading
// bandwidth, whose magnitude is the signal's amplitude factor, scaled to a
// mean power of one. The noise is drawn and filtered at a control rate of
// 32 points per 1/bandwidth (a slow fade needs only a few a second), and the
// factor is interpolated between them for each sample. QSB (tenths of a
// hertz) and auroral flutter (tens of hertz) are the same process at
// different rates.
class FadingProcess {
  public:
    FadingProcess(double bandwidth_hz, int sample_rate, BandRandom numbers);

    // The amplitude factor at a sample; positions must not go back (they may
    // skip ahead: the control points in between are still drawn, so the
    // fading does not depend on when it is asked).
    double gain(std::int64_t position)
    {
        while (position >= right_at)
            step();
        return left + (right - left) * static_cast<double>(position - left_at) * per_sample;
    }

  private:
    // Moves on to the next control point.
    void step();
    // The factor at the next control point.
    double draw();

    BandRandom random;
    Biquad in_phase;
    Biquad quadrature;
    double normalisation = 1;
    std::int64_t interval = 1;
    double per_sample = 1;
    std::int64_t left_at = 0;
    std::int64_t right_at = 0;
    double left = 1;
    double right = 1;
};
