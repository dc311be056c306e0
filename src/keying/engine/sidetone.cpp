// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/engine/sidetone.h"

#include "audio/tone.h"

#include <algorithm>
#include <cmath>

namespace {
// Prepares the dot and dash in the constructor, then hands out single samples by index. clocked()
// reads the prepared tones when the length fits and computes the sample otherwise; held() computes
// every sounding one, since its length is not known beforehand. Both compute through oscillator().
std::int64_t samples_for(double seconds)
{
    return static_cast<std::int64_t>(AudioOutput::SAMPLE_RATE * seconds);
}

// Half a cosine wave: 0 at i = 0, 0.5 at 110 and 1 at RAMP_SAMPLES. Callers run the index
// backwards for the fall.
double rise(std::int64_t i)
{
    return 0.5 * (1.0 - std::cos(M_PI * static_cast<double>(i) / Sidetone::RAMP_SAMPLES));
}
} // namespace

Sidetone::Sidetone(const KeyingSettings& settings)
    : amplitude(std::clamp(settings.volume / 100.0, 0.0, 1.0)),
      phase_step(2.0 * M_PI * settings.frequency / AudioOutput::SAMPLE_RATE),
      soft(settings.soft_edges)
{
    const double unit = settings.unit_seconds();
    lengths.unit = samples_for(unit);
    lengths.dot = lengths.unit;
    // Cut to whole samples after the multiplication, so a dash can be up to two samples longer
    // than three dots: a unit of 100.7 samples gives 100 and 302.
    lengths.dash = samples_for(3.0 * unit);
    dot_samples = generate_tone(settings.frequency, unit, settings.volume).value_or(Samples{});
    dash_samples =
        generate_tone(settings.frequency, 3.0 * unit, settings.volume).value_or(Samples{});
    if (soft) {
        for (Samples* tone : {&dot_samples, &dash_samples}) {
            const auto n = static_cast<std::int64_t>(tone->size());
            for (std::int64_t i = 0; i < n; ++i) {
                auto& s = (*tone)[static_cast<std::size_t>(i)];
                s = static_cast<std::int16_t>(s * envelope(i, n));
            }
        }
    }
}

double Sidetone::envelope(std::int64_t i, std::int64_t n) const
{
    if (!soft)
        return 1.0;
    // A tone shorter than both ramps rises and falls over halves of itself.
    const std::int64_t ramp = std::min<std::int64_t>(RAMP_SAMPLES, n / 2);
    if (ramp <= 0)
        return 1.0;
    // Stretches the index so that a short ramp still covers the whole curve: n = 200 gives a ramp
    // of 100 and a scale of 2.2, and i = 50 reads the curve near 110.
    const double scale = static_cast<double>(RAMP_SAMPLES) / static_cast<double>(ramp);
    if (i < ramp)
        return rise(static_cast<std::int64_t>(static_cast<double>(i) * scale));
    // Counting back from n - 1 brings the last sample to zero, mirroring the first.
    if (i >= n - ramp)
        return rise(static_cast<std::int64_t>(static_cast<double>(n - 1 - i) * scale));
    return 1.0;
}

std::int16_t Sidetone::clocked(char symbol, std::int64_t length, std::int64_t i) const
{
    const Samples& tone = symbol == '.' ? dot_samples : dash_samples;
    // The exact match of length also keeps i inside the prepared tone.
    if (length == static_cast<std::int64_t>(tone.size()) && i >= 0 && i < length)
        return tone[static_cast<std::size_t>(i)];
    return static_cast<std::int16_t>(oscillator(i) * envelope(i, length));
}

std::int16_t Sidetone::held(std::int64_t i, std::int64_t release) const
{
    double factor = 1.0;
    if (soft && i < RAMP_SAMPLES)
        factor = rise(i);
    if (release >= 0) {
        const std::int64_t after = i - release;
        if (after >= tail())
            return 0;
        // Multiplied into the rise, so a release halfway up fades from there without a jump.
        if (soft)
            factor *= rise(RAMP_SAMPLES - after);
    }
    return static_cast<std::int16_t>(oscillator(i) * factor);
}

std::int16_t Sidetone::oscillator(std::int64_t i) const
{
    return static_cast<std::int16_t>(std::sin(phase_step * static_cast<double>(i)) * amplitude *
                                     32767.0);
}
