// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"

#include <QStringList>

#include <mutex>
#include <vector>

class Clock;

// An audio output that keeps what it was asked to play, and when (by the
// given clock, if any). Safe to call from any thread.
class RecordingAudioOutput final : public AudioOutput {
  public:
    struct Tone {
        double time;
        Samples samples;
    };

    explicit RecordingAudioOutput(const Clock* time_source = nullptr, bool open = true)
        : clock(time_source), opened(open)
    {
    }

    bool is_open() const override { return opened; }
    // No limit on channels, but a closed output has none, as the mixer's.
    bool tone_channel_free() const override { return opened; }
    void play_tone(Samples samples) override;
    bool play_clip(const QString& path, QString& error) override;
    bool clip_playing() const override;

    std::vector<Tone> tones() const;
    QStringList clips() const;
    void clear();

    // Clip paths that fail to load, with the error to report.
    QStringList failing_clips;
    // How many clip_playing() calls report true after a clip starts.
    int clip_busy_polls = 0;

  private:
    const Clock* clock;
    bool opened;
    mutable std::mutex mutex;
    std::vector<Tone> played;
    QStringList clip_paths;
    mutable int busy_left = 0;
};
