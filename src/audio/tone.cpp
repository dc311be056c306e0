// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/tone.h"

#include <algorithm>
#include <cmath>

std::optional<Samples> synthesize_tone(double freq_hz, double duration_s, double amplitude)
{
    const double exact = AudioOutput::SAMPLE_RATE * duration_s;
    // Also rejects NaN and lengths that could never be allocated.
    if (!(exact >= 1.0) || exact > 1e9)
        return std::nullopt;
    const auto n = static_cast<std::int64_t>(exact);
    Samples samples(static_cast<std::size_t>(n));
    // A tone is made on the GUI thread, at every key press and for every
    // symbol a peer sends, so it must be cheap: a sine per sample made a peer's
    // 3.6 s symbol cost 3 ms. The phase is rotated from sample to sample and
    // taken afresh from sin/cos at the start of every short block, which keeps
    // the rounding drift far below one step of a 16-bit sample.
    constexpr std::int64_t BLOCK = 64;
    const double two_pi_f = 2.0 * M_PI * freq_hz;
    const double step = two_pi_f * duration_s / static_cast<double>(n);
    const double cos_step = std::cos(step);
    const double sin_step = std::sin(step);
    const double scale = amplitude * 32767.0;
    for (std::int64_t start = 0; start < n; start += BLOCK) {
        const double t = static_cast<double>(start) * duration_s / static_cast<double>(n);
        double sin_phase = std::sin(two_pi_f * t);
        double cos_phase = std::cos(two_pi_f * t);
        const std::int64_t end = std::min(start + BLOCK, n);
        for (std::int64_t i = start; i < end; ++i) {
            samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(sin_phase * scale);
            const double next_sin = sin_phase * cos_step + cos_phase * sin_step;
            cos_phase = cos_phase * cos_step - sin_phase * sin_step;
            sin_phase = next_sin;
        }
    }
    return samples;
}

std::optional<Samples> generate_tone(double freq_hz, double duration_s, double volume_percent)
{
    const double amplitude = std::clamp(volume_percent / 100.0, 0.0, 1.0);
    return synthesize_tone(freq_hz, duration_s, amplitude);
}
