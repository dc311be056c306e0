// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"

#include <QString>

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SdlLibrary;
struct Mix_Chunk;
// SDL_mixer's own name for its music type, declared as its header does.
typedef struct _Mix_Music Mix_Music; // NOLINT(bugprone-reserved-identifier)

// The audio output over SDL2_mixer: 44,100 Hz, signed 16-bit, mono, opened
// without letting the device change the format (the tone samples are never
// converted). It owns every tone it started and frees each one once its
// channel is idle; it owns the clip on the music channel. The libraries are
// loaded by open() (see SdlLibrary).
//
// Resting: once the attached stream has been at rest, and no tone or clip
// has sounded, for REST_AFTER_SECONDS, the sound thread sleeps inside the
// mixer's hook instead of making a block of silence every 5.8 ms, which was
// most of what the idle program cost. The first thing handed in (a paddle
// edge, through wake_stream) wakes it, and every call below that needs the
// mixer's lock wakes it first, since the sleeping thread holds that lock.
// Only where SDL runs the sound thread itself: a driver whose thread serves
// the sound server's graph (PipeWire, JACK) must never be held, and is not.
class SdlAudioOutput final : public AudioOutput {
  public:
    // Frames per device buffer (5.8 ms). A tone started by play_tone begins
    // on a buffer boundary; the sidetone, made in the stream itself, does not.
    static constexpr int BUFFER_FRAMES = 256;
    static constexpr int CHANNELS = 64;
    // Silence the device makes before it rests.
    static constexpr double REST_AFTER_SECONDS = 2.0;
    // A resting thread looks again this often even unwoken, so that a call
    // that forgot to wake it waits at most this long for the mixer's lock.
    static constexpr int REST_CHECK_MS = 1000;
    static constexpr const char* MIXER_LIBRARY = "libSDL2_mixer-2.0.so.0";

    // rest_check_ms: how often a resting sound thread looks again unwoken;
    // mixer_library: the mixer's run-time name (another one in tests).
    explicit SdlAudioOutput(int rest_check_ms = REST_CHECK_MS,
                            const char* mixer_library = MIXER_LIBRARY);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Loads the libraries and opens the device with the given buffer size;
    // false (and silence from then on) on any failure, said by open_error().
    bool open(int buffer_frames = BUFFER_FRAMES);
    const QString& open_error() const { return failure; }

    bool is_open() const override { return opened; }
    void play_tone(Samples samples) override;
    bool tone_channel_free() const override;
    bool play_clip(const QString& path, QString& error) override;
    bool clip_playing() const override;
    int stream_frames() const override { return opened ? frames : 0; }
    bool attach_stream(SampleStream* stream) override;
    void wake_stream() override;
    // Times the sound thread has gone to rest (for tests).
    int rests() const { return rest_count.load(std::memory_order_acquire); }

    // Frees the tones whose channels went idle. Also done at every play_tone.
    void reclaim_finished_tones();
    // Tones started and not yet freed (for leak checks).
    int tones_held() const;

  private:
    struct Tone;
    void close();
    void reclaim_finished_locked();
    static void post_mix(void* self, unsigned char* stream, int length);
    // Sound thread: whether to rest now, and resting until woken or the
    // look comes (false: woken before it slept).
    bool rest_due(const SampleStream& stream, int block_frames);
    bool rest();
    // Wakes a resting sound thread before a call that needs the mixer's lock;
    // waking changes nothing a caller can see, hence const.
    void wake_for_call() const;

    const char* library_name;
    // Loaded by open(); outlives every tone and clip, released last.
    std::unique_ptr<SdlLibrary> sdl;
    QString failure;
    bool opened = false;
    int frames = BUFFER_FRAMES;
    std::atomic<SampleStream*> attached{nullptr};
    // May the sound thread rest at all (the driver's own thread, not closing).
    std::atomic<bool> rest_allowed{false};
    const int rest_check_ms;
    mutable sem_t rest_wake;
    mutable std::atomic<bool> woken{false};
    std::atomic<bool> resting{false};
    std::int64_t quiet_frames = 0; // sound thread only
    std::atomic<int> rest_count{0};
    mutable std::mutex tones_mutex;
    std::vector<std::unique_ptr<Tone>> channel_tones; // index = mixer channel
    mutable std::mutex music_mutex;
    Mix_Music* music = nullptr;
};
