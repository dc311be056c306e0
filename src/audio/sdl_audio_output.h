// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct Mix_Chunk;
// SDL_mixer's own name for its music type, declared as its header does.
typedef struct _Mix_Music Mix_Music; // NOLINT(bugprone-reserved-identifier)

// The audio output over SDL2_mixer: 44,100 Hz, signed 16-bit, mono, opened
// without letting the device change the format (the tone samples are never
// converted). It owns every tone it started and frees each one once its
// channel is idle; it owns the clip on the music channel.
class SdlAudioOutput final : public AudioOutput {
  public:
    // Frames per device buffer (5.8 ms). A tone started by play_tone begins
    // on a buffer boundary; the sidetone, made in the stream itself, does not.
    static constexpr int BUFFER_FRAMES = 256;
    static constexpr int CHANNELS = 64;

    SdlAudioOutput();
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens the device with the given buffer size; false (and silence from
    // then on) on any failure.
    bool open(int buffer_frames = BUFFER_FRAMES);

    bool is_open() const override { return opened; }
    void play_tone(Samples samples) override;
    bool tone_channel_free() const override;
    bool play_clip(const QString& path, QString& error) override;
    bool clip_playing() const override;
    int stream_frames() const override { return opened ? frames : 0; }
    bool attach_stream(SampleStream* stream) override;

    // Frees the tones whose channels went idle. Also done at every play_tone.
    void reclaim_finished_tones();
    // Tones started and not yet freed (for leak checks).
    int tones_held() const;

  private:
    struct Tone;
    void reclaim_finished_locked();
    static void post_mix(void* self, unsigned char* stream, int length);

    bool opened = false;
    int frames = BUFFER_FRAMES;
    std::atomic<SampleStream*> attached{nullptr};
    mutable std::mutex tones_mutex;
    std::vector<std::unique_ptr<Tone>> channel_tones; // index = mixer channel
    mutable std::mutex music_mutex;
    Mix_Music* music = nullptr;
};
