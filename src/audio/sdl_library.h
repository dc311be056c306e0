// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <QString>

// The sound libraries, SDL2_mixer and the SDL2 it is built on, loaded when
// the sound device is opened rather than by the program's loader. Linked
// directly they bring some fifty libraries of their own (codecs, sound
// servers, display systems), and the loader would look up every one of the
// program's symbols through all of them before main: most of the start-up
// time. Loaded here, on whatever thread opens the device, and kept to
// themselves (RTLD_LOCAL), they cost nothing before the window.
//
// Only the functions the program calls are looked up, each named as in
// SDL's headers without its prefix.
class SdlLibrary {
  public:
    // mixer_library: the mixer's run-time name, as the system installs it.
    explicit SdlLibrary(const char* mixer_library);
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;

    // Every function was found; otherwise none may be called.
    bool loaded() const { return handle != nullptr; }
    // Why it could not be loaded.
    const QString& error() const { return load_error; }

    decltype(&::SDL_SetHint) set_hint = nullptr;
    decltype(&::SDL_InitSubSystem) init_sub_system = nullptr;
    decltype(&::SDL_Quit) quit = nullptr;
    decltype(&::SDL_GetCurrentAudioDriver) get_current_audio_driver = nullptr;
    decltype(&::SDL_GetError) get_error = nullptr;
    decltype(&::Mix_Init) mix_init = nullptr;
    decltype(&::Mix_Quit) mix_quit = nullptr;
    decltype(&::Mix_OpenAudioDevice) mix_open_audio_device = nullptr;
    decltype(&::Mix_CloseAudio) mix_close_audio = nullptr;
    decltype(&::Mix_AllocateChannels) mix_allocate_channels = nullptr;
    decltype(&::Mix_SetPostMix) mix_set_post_mix = nullptr;
    decltype(&::Mix_QuickLoad_RAW) mix_quick_load_raw = nullptr;
    decltype(&::Mix_FreeChunk) mix_free_chunk = nullptr;
    decltype(&::Mix_PlayChannel) mix_play_channel = nullptr;
    decltype(&::Mix_HaltChannel) mix_halt_channel = nullptr;
    decltype(&::Mix_Playing) mix_playing = nullptr;
    decltype(&::Mix_LoadMUS) mix_load_mus = nullptr;
    decltype(&::Mix_FreeMusic) mix_free_music = nullptr;
    decltype(&::Mix_PlayMusic) mix_play_music = nullptr;
    decltype(&::Mix_HaltMusic) mix_halt_music = nullptr;
    decltype(&::Mix_PlayingMusic) mix_playing_music = nullptr;

  private:
    template <typename Function> void find(Function& function, const char* name);

    QString library_name;
    void* handle = nullptr;
    QString load_error;
};
