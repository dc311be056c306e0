// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <thread>

class Clock;
class KeyingEngine;

// The sample clock when there is no sound device: a thread that moves the
// keying engine on in 5 ms blocks of silence, timed by the steady clock, so
// keying still decodes. While nothing is happening it sleeps until a paddle
// source or a setting wakes it, costing nothing at rest.
class SilentStream {
  public:
    static constexpr int BLOCK_FRAMES = 220; // 5 ms

    SilentStream(KeyingEngine& engine, const Clock& steady);
    ~SilentStream();
    SilentStream(const SilentStream&) = delete;
    SilentStream& operator=(const SilentStream&) = delete;

    void start();
    void stop();
    // Any thread: something may have happened.
    void wake();

  private:
    void run();

    KeyingEngine& engine;
    const Clock& clock;
    sem_t semaphore;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
