// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"

#include <optional>

// A sine tone as 44,100 Hz mono samples of amplitude factor x 32767, starting at
// a zero crossing, with no fade. n = 44,100 x duration truncated; sample i sits at
// i x duration / n seconds. Gives nothing when n <= 0. The factor is used as given.
std::optional<Samples> synthesize_tone(double freq_hz, double duration_s, double amplitude);

// The keyer's sidetone: the volume in percent, clamped to 0..100.
std::optional<Samples> generate_tone(double freq_hz, double duration_s, double volume_percent);
