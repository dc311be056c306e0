// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class AudioOutput;

// Speaks a character or group from its recorded clip on the music channel.
// Clip folders are relative to the working directory. Keeps no state between
// calls.
class ClipPlayer {
  public:
    // "audios_morse_pt" for language "pt", "audios_morse_en" for any other.
    static QString clip_folder(const QString& language);

    // The clip's base name: the punctuation name map's entry, else the item.
    static QString base_name(const QString& item);

    // Tries folder/base + ".wav", ".mp3", ".ogg" in order: a missing file is
    // skipped silently; one that fails to load or play prints its error as one
    // line on standard output (a closed output's only the first time) and the
    // next is tried. Returns at once.
    static void play_recorded_audio(AudioOutput& audio, const QString& folder, const QString& item);

    // How often whoever waits for a clip's end looks whether it still plays.
    static constexpr int POLL_MS = 10;
};
