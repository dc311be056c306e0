// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/morse_player.h"

#include "audio/audio_output.h"
#include "audio/tone.h"

// Synthesizes one sine tone, turning a missing result into an empty buffer for the caller.
Samples MorsePlayer::single_tone(double duration, int frequency, double volume)
{
    return synthesize_tone(frequency, duration, volume).value_or(Samples{});
}
