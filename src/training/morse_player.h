// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"
#include "training/farnsworth_spacing.h"

#include <QString>

#include <optional>

// What one playback uses from start to end, read from the operator's settings
// when it starts.
struct PlaybackSettings {
    double unit = 0.06;  // the timing unit, seconds (1.2 / WPM)
    int frequency = 700; // Hz
    double volume = 0.5; // fraction 0..1 (the volume dial / 100)
    // Farnsworth spacing, when the effective speed is below the keying speed;
    // nothing keeps the ordinary spacing.
    std::optional<FarnsworthSpacing> spacing;
};

// A text made into one sound, silences included, and how long its playback
// lasts with the silence after its last character (the samples run to then).
struct SpacedSound {
    Samples samples;
    double seconds = 0;
};

// Makes the exercises' Morse: characters and groups as trains of sine tones,
// each whole item one sound, so that every gap is exact on the sample clock
// where it plays.
class MorsePlayer {
  public:
    // The sound of text: per symbol a tone of d (u for a dot, 3u for a dash)
    // exactly as synthesize_tone makes it, u of silence between the symbols
    // of a character, and 5u between characters (u after the last symbol and
    // 4u more) and after the last one. Characters the training table lacks
    // are skipped with no gap of their own. With Farnsworth spacing the
    // silence after a character is the spacing's character gap, its word gap
    // where a space follows.
    static SpacedSound render(const QString& text, const PlaybackSettings& settings);

    // One tone of the given length, or none when it has no samples.
    static Samples single_tone(double duration, int frequency, double volume);
};
