// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/band_pass_filter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

using Complex = std::complex<double>;

// |H(e^jw)| of a section with numerator 1 - z^-2 and the given denominator.
double section_gain(double d1, double d2, double omega)
{
    const Complex z1 = std::polar(1.0, -omega);
    const Complex z2 = z1 * z1;
    return std::abs((1.0 - z2) / (1.0 + d1 * z1 + d2 * z2));
}

} // namespace

BandPassFilter::BandPassFilter(double centre_hz, double width_hz, int sample_rate)
{
    const double fs = sample_rate;
    const double low = std::max(centre_hz - width_hz / 2, 10.0);
    const double high = std::min(std::max(centre_hz + width_hz / 2, low + 10.0), 0.45 * fs);
    // The band's edges are prewarped so that the bilinear transform puts
    // them where they were asked for.
    const double warped_low = 2 * fs * std::tan(M_PI * low / fs);
    const double warped_high = 2 * fs * std::tan(M_PI * high / fs);
    const double centre_squared = warped_low * warped_high;
    const double bandwidth = warped_high - warped_low;
    const double tuned = 2 * M_PI * std::clamp(centre_hz, low, high) / fs;

    // Each upper-half-plane pole p of the Butterworth prototype gives two
    // band-pass poles, the roots of s^2 - p B s + w0^2; with their
    // conjugates (from the conjugate of p) they make one section each. The
    // zeros fall half on z = 1 and half on z = -1: 1 - z^-2 in each section.
    constexpr int ORDER = 4;
    std::size_t next = 0;
    for (int k = 0; k < ORDER / 2; ++k) {
        const Complex p = std::polar(1.0, M_PI * (2 * k + ORDER + 1) / (2 * ORDER));
        const Complex root = std::sqrt(p * p * bandwidth * bandwidth - 4.0 * centre_squared);
        for (const Complex s : {(p * bandwidth + root) / 2.0, (p * bandwidth - root) / 2.0}) {
            const Complex z = (2 * fs + s) / (2 * fs - s);
            const double d1 = -2 * z.real();
            const double d2 = std::norm(z);
            // Each section at unit gain on the tuned frequency, so the whole
            // is too.
            const double g = 1.0 / section_gain(d1, d2, tuned);
            sections[next++] = Biquad(g, 0, -g, d1, d2);
        }
    }

    // Noise gain from the impulse response, long enough for the narrowest
    // filter's ringing to die away.
    std::array<Biquad, 4> probe = sections;
    double energy = 0;
    for (int i = 0; i < sample_rate; ++i) {
        double h = i == 0 ? 1.0 : 0.0;
        for (Biquad& section : probe)
            h = section.process(h);
        energy += h * h;
    }
    noise_rms_gain = std::sqrt(energy);
}

void BandPassFilter::process(double* samples, int count)
{
    for (Biquad& section : sections)
        for (int i = 0; i < count; ++i)
            samples[i] = section.process(samples[i]);
}
