// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_audio_output.h"

#include "common/clock.h"

#include <QFileInfo>

// Records tones and clips instead of sounding them. One mutex guards both lists and the busy
// counter, and readers get copies, so a test can look while another thread plays. A closed output
// drops tones silently but refuses clips with an error.
void RecordingAudioOutput::play_tone(Samples samples)
{
    if (!opened)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    played.push_back({clock ? clock->now() : 0.0, std::move(samples)});
}

bool RecordingAudioOutput::play_clip(const QString& path, QString& error)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!opened) {
        error = closed_reason();
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("Couldn't open '") + path + QStringLiteral("'");
        return false;
    }
    // The path must also exist as a file, or the error above is reported instead.
    if (failing_clips.contains(path)) {
        error = QStringLiteral("Unrecognized audio format: ") + path;
        return false;
    }
    clip_paths << path;
    // Each clip_playing() call uses up one: with 2, the calls return true, true, then false.
    busy_left = clip_busy_polls;
    return true;
}

bool RecordingAudioOutput::clip_playing() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (busy_left > 0) {
        --busy_left;
        return true;
    }
    return false;
}

std::vector<RecordingAudioOutput::Tone> RecordingAudioOutput::tones() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return played;
}

QStringList RecordingAudioOutput::clips() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return clip_paths;
}

void RecordingAudioOutput::clear()
{
    // The busy count is left alone, so a clip already started still reports its remaining polls.
    std::lock_guard<std::mutex> lock(mutex);
    played.clear();
    clip_paths.clear();
}
