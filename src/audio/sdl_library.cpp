// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/sdl_library.h"

#include <dlfcn.h>

SdlLibrary::SdlLibrary(const char* mixer_library)
    : library_name(QString::fromLocal8Bit(mixer_library))
{
    // Bound lazily, as a linked library would be: resolving every function of
    // fifty libraries at once would cost more than the program ever calls.
    // The functions used here are looked up below, so a missing one shows
    // now; RTLD_LOCAL keeps the libraries' symbols out of the program's own
    // lookups. RTLD_NODELETE: SDL keeps a few blocks and its threads' exit
    // handlers past SDL_Quit, so its code stays mapped until the process
    // ends, as a linked library's does (and the leak checker still knows
    // whose blocks those are).
    handle = dlopen(mixer_library, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        load_error = QString::fromLocal8Bit(dlerror());
        return;
    }
    find(set_hint, "SDL_SetHint");
    find(init_sub_system, "SDL_InitSubSystem");
    find(quit, "SDL_Quit");
    find(get_current_audio_driver, "SDL_GetCurrentAudioDriver");
    find(get_error, "SDL_GetError");
    find(mix_init, "Mix_Init");
    find(mix_quit, "Mix_Quit");
    find(mix_open_audio_device, "Mix_OpenAudioDevice");
    find(mix_close_audio, "Mix_CloseAudio");
    find(mix_allocate_channels, "Mix_AllocateChannels");
    find(mix_set_post_mix, "Mix_SetPostMix");
    find(mix_quick_load_raw, "Mix_QuickLoad_RAW");
    find(mix_free_chunk, "Mix_FreeChunk");
    find(mix_play_channel, "Mix_PlayChannel");
    find(mix_halt_channel, "Mix_HaltChannel");
    find(mix_playing, "Mix_Playing");
    find(mix_load_mus, "Mix_LoadMUS");
    find(mix_free_music, "Mix_FreeMusic");
    find(mix_play_music, "Mix_PlayMusic");
    find(mix_halt_music, "Mix_HaltMusic");
    find(mix_playing_music, "Mix_PlayingMusic");
    if (!load_error.isEmpty()) {
        dlclose(handle);
        handle = nullptr;
    }
}

SdlLibrary::~SdlLibrary()
{
    if (handle)
        dlclose(handle);
}

template <typename Function> void SdlLibrary::find(Function& function, const char* name)
{
    // The mixer's handle finds SDL2's functions too: SDL2 is its dependency.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function && load_error.isEmpty())
        load_error = QStringLiteral("%1 lacks %2").arg(library_name, QString::fromLatin1(name));
}
