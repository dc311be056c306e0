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
    const double two_pi_f = 2.0 * M_PI * freq_hz;
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) * duration_s / static_cast<double>(n);
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::sin(two_pi_f * t) * amplitude * 32767.0);
    }
    return samples;
}

std::optional<Samples> generate_tone(double freq_hz, double duration_s, double volume_percent)
{
    const double amplitude = std::clamp(volume_percent / 100.0, 0.0, 1.0);
    return synthesize_tone(freq_hz, duration_s, amplitude);
}
