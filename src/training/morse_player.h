// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"

// The exercises' single tones (the game's hit and miss): sine tones of a
// given length, frequency and volume. An item's Morse is ExerciseSound's.
class MorsePlayer {
  public:
    // One tone of the given length, or none when it has no samples.
    static Samples single_tone(double duration, int frequency, double volume);
};
