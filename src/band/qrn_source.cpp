// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/qrn_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double from_db(double db)
{
    return std::pow(10.0, db / 20.0);
}

} // namespace

QrnSource::QrnSource(double per_second, double background_level, int rate, BandRandom numbers)
    : random(numbers), per_sample(per_second / rate), background(background_level),
      sample_rate(rate)
{
    until_next = next_interval();
}

std::int64_t QrnSource::next_interval()
{
    // A rate of zero, or NaN, sets the countdown so high that no burst comes.
    if (!(per_sample > 0))
        return std::numeric_limits<std::int64_t>::max();
    // Exponential gaps make the Poisson process: 2 per second at 44,100 Hz averages 22,050
    // samples. The floor of 1 allows at most one burst per sample.
    return std::max<std::int64_t>(1, std::llround(random.exponential() / per_sample));
}

void QrnSource::start_burst()
{
    Burst burst;
    if (random.uniform() < 0.5) {
        // A click: at full strength at once, gone within a few milliseconds.
        const double time_constant = random.uniform(0.2e-3, 1.0e-3) * sample_rate;
        // 6 to 18 dB is about 2 to 8 times the background's RMS.
        burst.amplitude = background * from_db(random.uniform(6, 18));
        burst.envelope = 1;
        burst.decay = std::exp(-1.0 / time_constant);
        // After eight time constants the envelope is down to e^-8, about 0.0003, so the cut makes
        // no step.
        burst.left = std::llround(8 * time_constant);
    } else {
        // A crash: a fast rise, then a fall to e^-4 over its length; what is
        // left after one and a half lengths (e^-6) is cut.
        const double length = random.uniform(0.05, 0.5) * sample_rate;
        burst.amplitude = background * from_db(random.uniform(0, 12));
        burst.rising =
            std::max<std::int64_t>(1, std::llround(random.uniform(2e-3, 10e-3) * sample_rate));
        burst.rise = 1.0 / static_cast<double>(burst.rising);
        burst.decay = std::exp(-4.0 / length);
        // The rise counts towards the total, since add() takes one off both counters while rising.
        burst.left = burst.rising + std::llround(1.5 * length);
    }
    for (Burst& place : bursts)
        if (place.left <= 0) {
            place = burst;
            return;
        }
}

void QrnSource::add(double* samples, int count)
{
    for (int i = 0; i < count; ++i) {
        // A burst that starts here is already mixed into this sample.
        if (--until_next <= 0) {
            start_burst();
            until_next = next_interval();
        }
        for (Burst& burst : bursts) {
            if (burst.left <= 0)
                continue;
            if (burst.rising > 0) {
                burst.envelope += burst.rise;
                --burst.rising;
            } else {
                burst.envelope *= burst.decay;
            }
            --burst.left;
            // Burst timing, shapes and noise share one generator, drawn in sample order, so the
            // result doesn't depend on how the calls split the samples.
            samples[i] += burst.amplitude * burst.envelope * random.gaussian();
        }
    }
}
