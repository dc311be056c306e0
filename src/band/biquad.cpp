// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/biquad.h"

#include <cmath>

// Sets a section's coefficients, given directly or worked out from a low-pass corner, with the
// delay state starting at zero.
Biquad::Biquad(double n0, double n1, double n2, double d1, double d2)
    : b0(n0), b1(n1), b2(n2), a1(d1), a2(d2)
{
}

Biquad Biquad::low_pass(double corner_hz, double sample_rate)
{
    // Prewarps the corner, which must lie below half the sample rate.
    const double k = std::tan(M_PI * corner_hz / sample_rate);
    const double norm = 1.0 / (1.0 + M_SQRT2 * k + k * k);
    const double feed = k * k * norm;
    return Biquad(feed, 2 * feed, feed, 2.0 * (k * k - 1.0) * norm,
                  (1.0 - M_SQRT2 * k + k * k) * norm);
}
