// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One second-order section of a recursive filter (transposed direct form
// II), run in double precision:
//     y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2].
class Biquad {
  public:
    Biquad() = default;
    // Numerator n0 + n1 z^-1 + n2 z^-2 over denominator 1 + d1 z^-1 + d2 z^-2.
    Biquad(double n0, double n1, double n2, double d1, double d2);

    // A Butterworth low-pass of the given -3 dB corner (bilinear transform).
    static Biquad low_pass(double corner_hz, double sample_rate);

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    // Forgets the past input.
    void reset() { z1 = z2 = 0; }

  private:
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
};
