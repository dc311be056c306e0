// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/sample_sound.h"

#include <algorithm>

SampleSound::SampleSound(Samples made) : samples(std::move(made)) {}

void SampleSound::render(std::int16_t* mix, int frames)
{
    // With 100 samples left, a block of 256 gets 100; a negative frames gets none.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(frames, 0)), samples.size() - played);
    if (mix) {
        for (std::size_t i = 0; i < count; ++i) {
            const int sum = mix[i] + samples[played + i];
            mix[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
        }
    }
    // Moves on without a mix too, so finished() still turns true.
    played += count;
}
