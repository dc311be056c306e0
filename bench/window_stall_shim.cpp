// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program that starts each sidetone with its own mixer
// chunk from the window's thread (the program before the keying engine):
// after every Mix_PlayChannel it holds the calling thread for
// KESTRUN_SHIM_STALL_MS milliseconds, so that program's window is held at
// every element as KESTRUN_GUI_STALL_MS holds the window of a later one.
// A program that makes its sidetone in the sound stream never calls it per
// element, and is not held by it.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

struct Mix_Chunk;

namespace {
void hold()
{
    const char* ms = std::getenv("KESTRUN_SHIM_STALL_MS");
    if (ms && std::atoi(ms) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
}
} // namespace

extern "C" int Mix_PlayChannel(int channel, Mix_Chunk* chunk, int loops)
{
    using Play = int (*)(int, Mix_Chunk*, int);
    static const auto next = reinterpret_cast<Play>(dlsym(RTLD_NEXT, "Mix_PlayChannel"));
    const int played = next ? next(channel, chunk, loops) : -1;
    hold();
    return played;
}

extern "C" int Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks)
{
    using Play = int (*)(int, Mix_Chunk*, int, int);
    static const auto next = reinterpret_cast<Play>(dlsym(RTLD_NEXT, "Mix_PlayChannelTimed"));
    const int played = next ? next(channel, chunk, loops, ticks) : -1;
    hold();
    return played;
}
