// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/fading_process.h"

#include <algorithm>
#include <cmath>

namespace {

// Control points per 1/bandwidth: enough that the straight lines between
// them follow the fading smoothly.
constexpr double POINTS_PER_PERIOD = 32;

} // namespace

FadingProcess::FadingProcess(double bandwidth_hz, int sample_rate, BandRandom numbers)
    : random(numbers)
{
    const double control_rate = POINTS_PER_PERIOD * bandwidth_hz;
    interval = std::max<std::int64_t>(1, std::llround(sample_rate / control_rate));
    per_sample = 1.0 / static_cast<double>(interval);
    // The corner keeps its place against the control rate (a thirty-second
    // of it) whatever the bandwidth, so the filter is as well-conditioned
    // for 0.05 Hz as for 30 Hz.
    const double rate = static_cast<double>(sample_rate) / static_cast<double>(interval);
    const double corner = std::min(bandwidth_hz, 0.45 * rate);
    in_phase = Biquad::low_pass(corner, rate);
    quadrature = in_phase;

    // The filter's power gain on unit white noise is the energy of its
    // impulse response; each of the two parts carries half the mean power.
    Biquad probe = in_phase;
    double energy = 0;
    for (int i = 0; i < 4096; ++i) {
        const double h = probe.process(i == 0 ? 1.0 : 0.0);
        energy += h * h;
    }
    normalisation = 1.0 / std::sqrt(2.0 * energy);

    // Settles the filters into their steady state (tens of time constants),
    // so the fading starts as it goes on rather than from silence.
    for (int i = 0; i < 2048; ++i) {
        in_phase.process(random.gaussian());
        quadrature.process(random.gaussian());
    }
    right = draw(); // the factor at sample 0
    step();
}

void FadingProcess::step()
{
    left = right;
    left_at = right_at;
    right_at += interval;
    right = draw();
}

double FadingProcess::draw()
{
    const double i = in_phase.process(random.gaussian());
    const double q = quadrature.process(random.gaussian());
    return std::hypot(i, q) * normalisation;
}
