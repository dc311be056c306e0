// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/engine/silent_stream.h"

#include "common/clock.h"
#include "keying/engine/keying_engine.h"

#include <pthread.h>

#include <chrono>
#include <cmath>

SilentStream::SilentStream(KeyingEngine& keying, const Clock& steady)
    : engine(keying), clock(steady)
{
    sem_init(&semaphore, 0, 0);
}

SilentStream::~SilentStream()
{
    stop();
    sem_destroy(&semaphore);
}

void SilentStream::start()
{
    if (thread.joinable())
        return;
    stopping.store(false);
    thread = std::thread([this] { run(); });
}

void SilentStream::stop()
{
    if (!thread.joinable())
        return;
    stopping.store(true);
    sem_post(&semaphore);
    thread.join();
}

void SilentStream::wake()
{
    sem_post(&semaphore);
}

void SilentStream::run()
{
    pthread_setname_np(pthread_self(), "silent stream");
    const double start = clock.now();
    std::int64_t position = 0;
    // Something was handed in that no block has taken yet.
    bool woken = true;
    while (!stopping.load()) {
        while (sem_trywait(&semaphore) == 0)
            woken = true;
        // Every block is made once its time has come, by the steady clock.
        const auto due = static_cast<std::int64_t>(std::floor((clock.now() - start) * 44100.0));
        while (position + BLOCK_FRAMES <= due) {
            // A long rest is crossed in one step: the engine needs no samples.
            const std::int64_t frames =
                engine.busy() ? BLOCK_FRAMES
                              : std::min<std::int64_t>((due - position) / BLOCK_FRAMES, 1 << 20) *
                                    BLOCK_FRAMES;
            engine.render(nullptr, static_cast<int>(frames),
                          start + static_cast<double>(position) / 44100.0);
            position += frames;
            woken = false;
        }
        if (woken || engine.busy()) {
            const double next = start + static_cast<double>(position + BLOCK_FRAMES) / 44100.0;
            std::this_thread::sleep_for(std::chrono::duration<double>(next - clock.now()));
            continue;
        }
        // At rest: sleep until a source or a setting hands something in.
        while (sem_wait(&semaphore) != 0) {
        }
        woken = true;
    }
}
