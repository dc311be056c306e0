// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"
#include "training/farnsworth_spacing.h"

#include <QString>

#include <optional>

class AudioOutput;
class Sleeper;

// What one playback uses from start to end, read once when it starts (for the
// game on the GUI thread, then handed to the playback thread).
struct PlaybackSettings {
    double unit = 0.06;  // the timing unit, seconds (the decoder tab's dot_time)
    int frequency = 700; // Hz
    double volume = 0.5; // fraction 0..1 (the volume dial / 100)
    // Farnsworth spacing, when the effective speed is below the keying speed;
    // nothing keeps the ordinary spacing.
    std::optional<FarnsworthSpacing> spacing;
};

// A text made into one sound, silences included, and how long its playback
// lasts with the silence after its last character.
struct SpacedSound {
    Samples samples;
    double seconds = 0;
};

// Sounds characters and groups as trains of sine tones.
class MorsePlayer {
  public:
    // Starts one tone and returns at once; nothing when it has no samples or
    // the output is closed.
    static void play_single_tone(AudioOutput& audio, double duration, int frequency, double volume);

    // Sounds text as Morse and returns when the whole text and the silence
    // after its last character have passed: per symbol a tone of d (u or 3u),
    // a wait of d, a wait of u; after each character 4u more. Characters the
    // training table lacks are skipped with no wait. The waits are made the
    // same way with or without sound.
    //
    // With Farnsworth spacing the characters keep their elements, and the
    // silence after a character is the spacing's character gap (its word gap
    // when a space follows). The whole text is then one sound, its silences
    // written as samples, so every gap is exact on the audio clock however the
    // sleeps fall; the call waits for the sound and the gap after it.
    static void play_morse(const QString& text, const PlaybackSettings& settings,
                           AudioOutput& audio, Sleeper& sleeper);

    // The sound of text with settings.spacing (which must be set): spaces
    // mark word boundaries, other characters the table lacks are skipped.
    static SpacedSound render_spaced(const QString& text, const PlaybackSettings& settings);

  private:
    static void play_spaced(const QString& text, const PlaybackSettings& settings,
                            AudioOutput& audio, Sleeper& sleeper);
};
