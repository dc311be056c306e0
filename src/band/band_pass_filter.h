// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/biquad.h"

#include <array>

// The receiver's CW filter: an 8th-order Butterworth band-pass (a 4th-order
// low-pass prototype moved to the band), as four second-order sections. It
// passes the tuned frequency at unit gain, is flat across most of its width
// and falls by some 35 dB one width beyond its edges.
class BandPassFilter {
  public:
    BandPassFilter(double centre_hz, double width_hz, int sample_rate);

    void process(double* samples, int count);
    // The share of white noise's RMS that comes through (the square root of
    // the impulse response's energy).
    double noise_gain() const { return noise_rms_gain; }

  private:
    std::array<Biquad, 4> sections;
    double noise_rms_gain = 1;
};
