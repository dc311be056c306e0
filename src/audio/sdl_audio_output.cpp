// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/sdl_audio_output.h"

#include "audio/sample_stream.h"
#include "audio/sdl_library.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

// A started tone: the chunk and the samples it points into (a chunk made with
// Mix_QuickLoad_RAW does not own its samples).
struct SdlAudioOutput::Tone {
    explicit Tone(const SdlLibrary& library) : sdl(library) {}
    ~Tone()
    {
        if (chunk)
            sdl.mix_free_chunk(chunk);
    }
    Tone(const Tone&) = delete;
    Tone& operator=(const Tone&) = delete;

    const SdlLibrary& sdl;
    Samples samples;
    Mix_Chunk* chunk = nullptr;
};

namespace {
// Drivers whose sound thread is SDL's own, run for this program alone: it may
// sleep. PipeWire and JACK call back from the sound server's thread.
bool driver_thread_is_ours(const SdlLibrary& sdl)
{
    const char* driver = sdl.get_current_audio_driver();
    if (!driver)
        return false;
    for (const char* ours : {"alsa", "pulseaudio", "dsp", "sndio", "disk", "dummy"})
        if (std::strcmp(driver, ours) == 0)
            return true;
    return false;
}
} // namespace

SdlAudioOutput::SdlAudioOutput(int rest_check, const char* mixer_library)
    : library_name(mixer_library), rest_check_ms(rest_check)
{
    sem_init(&rest_wake, 0, 0);
}

SdlAudioOutput::~SdlAudioOutput()
{
    rest_allowed.store(false, std::memory_order_release);
    wake_for_call();
    if (opened)
        close();
    sem_destroy(&rest_wake);
}

void SdlAudioOutput::close()
{
    sdl->mix_set_post_mix(nullptr, nullptr);
    sdl->mix_halt_channel(-1);
    sdl->mix_halt_music();
    {
        std::lock_guard<std::mutex> lock(tones_mutex);
        channel_tones.clear();
    }
    if (music)
        sdl->mix_free_music(music);
    sdl->mix_close_audio();
    sdl->mix_quit();
    sdl->quit();
}

bool SdlAudioOutput::open(int buffer_frames)
{
    if (opened)
        return true;
    sdl = std::make_unique<SdlLibrary>(library_name);
    if (!sdl->loaded()) {
        failure = sdl->error();
        sdl.reset();
        return false;
    }
    // SDL would otherwise catch SIGINT and SIGTERM and wait for an SDL event
    // loop we do not run: the program could then not be stopped.
    sdl->set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL_Quit, not only SDL_QuitSubSystem, wherever the audio is given up:
    // what SDL sets up besides the subsystem (the hint above, its D-Bus
    // connection) is freed only there, and SDL serves nothing else here.
    if (sdl->init_sub_system(SDL_INIT_AUDIO) != 0) {
        failure = QString::fromLocal8Bit(sdl->get_error());
        sdl->quit();
        return false;
    }
    sdl->mix_init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // No allowed changes: SDL converts for the device if it must, and the
    // mixer keeps the format our samples are made in.
    if (sdl->mix_open_audio_device(SAMPLE_RATE, AUDIO_S16SYS, 1, buffer_frames, nullptr, 0) != 0) {
        failure = QString::fromLocal8Bit(sdl->get_error());
        sdl->mix_quit();
        sdl->quit();
        return false;
    }
    sdl->mix_allocate_channels(CHANNELS);
    channel_tones.resize(CHANNELS);
    frames = buffer_frames;
    opened = true;
    rest_allowed.store(driver_thread_is_ours(*sdl), std::memory_order_release);
    return true;
}

bool SdlAudioOutput::attach_stream(SampleStream* stream)
{
    if (!opened)
        return false;
    // Mix_SetPostMix takes the device's lock: once it returns, the previous
    // stream is not being called and will not be again.
    wake_for_call();
    sdl->mix_set_post_mix(nullptr, nullptr);
    attached.store(stream, std::memory_order_release);
    if (stream)
        sdl->mix_set_post_mix(&SdlAudioOutput::post_mix, this);
    return true;
}

// On SDL's audio thread, after the mixer has mixed its channels and the music.
void SdlAudioOutput::post_mix(void* self, unsigned char* stream, int length)
{
    auto& output = *static_cast<SdlAudioOutput*>(self);
    SampleStream* source = output.attached.load(std::memory_order_acquire);
    if (!source)
        return;
    const int block_frames = length / static_cast<int>(sizeof(std::int16_t));
    // Resting before the block is made: once woken, this very block carries
    // on from the time it was woken, and the stream's clock starts afresh.
    if (output.rest_due(*source, block_frames) && output.rest())
        source->resumed();
    using namespace std::chrono;
    const double now = duration<double>(steady_clock::now().time_since_epoch()).count();
    source->render(reinterpret_cast<std::int16_t*>(stream), block_frames, now);
}

bool SdlAudioOutput::rest_due(const SampleStream& stream, int block_frames)
{
    if (woken.exchange(false)) {
        quiet_frames = 0;
        return false;
    }
    // On this thread the mixer's own calls take no lock.
    const bool quiet =
        stream.at_rest() && sdl->mix_playing(-1) == 0 && sdl->mix_playing_music() == 0;
    quiet_frames = quiet ? quiet_frames + block_frames : 0;
    return quiet && rest_allowed.load(std::memory_order_acquire) &&
           static_cast<double>(quiet_frames) >= REST_AFTER_SECONDS * SAMPLE_RATE;
}

bool SdlAudioOutput::rest()
{
    // Said before looking for a wake: a waker that then finds the thread
    // not resting has already set `woken`, which is seen below.
    resting.store(true);
    // A post left over from an earlier rest is no news.
    while (sem_trywait(&rest_wake) == 0) {
    }
    if (woken.exchange(false)) {
        resting.store(false);
        quiet_frames = 0;
        return false;
    }
    rest_count.fetch_add(1);
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    const long nanoseconds = until.tv_nsec + (rest_check_ms % 1000) * 1000000L;
    until.tv_sec += rest_check_ms / 1000 + nanoseconds / 1000000000L;
    until.tv_nsec = nanoseconds % 1000000000L;
    while (sem_timedwait(&rest_wake, &until) != 0 && errno == EINTR) {
    }
    resting.store(false);
    // Silence is counted afresh only when woken: an unwoken look goes
    // straight back to rest.
    if (woken.exchange(false))
        quiet_frames = 0;
    return true;
}

void SdlAudioOutput::wake_stream()
{
    wake_for_call();
}

void SdlAudioOutput::wake_for_call() const
{
    woken.store(true);
    if (resting.load())
        sem_post(&rest_wake);
}

void SdlAudioOutput::play_tone(Samples samples)
{
    if (!opened || samples.empty())
        return;
    auto tone = std::make_unique<Tone>(*sdl);
    tone->samples = std::move(samples);
    tone->chunk =
        sdl->mix_quick_load_raw(reinterpret_cast<Uint8*>(tone->samples.data()),
                                static_cast<Uint32>(tone->samples.size() * sizeof(std::int16_t)));
    if (!tone->chunk)
        return;
    wake_for_call();
    // The finished-callback is not used: freeing from inside it crashes this
    // mixer version. A channel that Mix_Playing reports idle no longer reads
    // its chunk, so tones are freed here and by reclaim_finished_tones.
    std::lock_guard<std::mutex> lock(tones_mutex);
    reclaim_finished_locked();
    const int channel = sdl->mix_play_channel(-1, tone->chunk, 0);
    if (channel < 0 || channel >= static_cast<int>(channel_tones.size()))
        return; // all channels busy: the tone is skipped and freed
    channel_tones[static_cast<std::size_t>(channel)] = std::move(tone);
}

bool SdlAudioOutput::tone_channel_free() const
{
    return opened && sdl->mix_playing(-1) < CHANNELS;
}

void SdlAudioOutput::reclaim_finished_tones()
{
    wake_for_call(); // freeing a chunk takes the mixer's lock
    std::lock_guard<std::mutex> lock(tones_mutex);
    reclaim_finished_locked();
}

void SdlAudioOutput::reclaim_finished_locked()
{
    for (std::size_t c = 0; c < channel_tones.size(); ++c) {
        if (channel_tones[c] && sdl->mix_playing(static_cast<int>(c)) == 0)
            channel_tones[c].reset();
    }
}

int SdlAudioOutput::tones_held() const
{
    std::lock_guard<std::mutex> lock(tones_mutex);
    int held = 0;
    for (const auto& tone : channel_tones)
        held += tone ? 1 : 0;
    return held;
}

bool SdlAudioOutput::play_clip(const QString& path, QString& error)
{
    if (!opened) {
        error = closed_reason();
        return false;
    }
    wake_for_call();
    std::lock_guard<std::mutex> lock(music_mutex);
    if (music) {
        sdl->mix_free_music(music); // halts it first
        music = nullptr;
    }
    music = sdl->mix_load_mus(path.toLocal8Bit().constData());
    if (!music) {
        error = QString::fromLocal8Bit(sdl->get_error());
        return false;
    }
    if (sdl->mix_play_music(music, 1) != 0) {
        error = QString::fromLocal8Bit(sdl->get_error());
        sdl->mix_free_music(music);
        music = nullptr;
        return false;
    }
    return true;
}

bool SdlAudioOutput::clip_playing() const
{
    if (!opened)
        return false;
    wake_for_call();
    return sdl->mix_playing_music() != 0;
}
