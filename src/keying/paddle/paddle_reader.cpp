// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/paddle/paddle_reader.h"

#include "common/clock.h"
#include "keying/engine/keying_engine.h"
#include "keying/paddle/paddle_device.h"

#include <pthread.h>

#include <chrono>

PaddleReader::PaddleReader(PaddleDevice& paddle, KeyingEngine& keying)
    : device(paddle), engine(keying), clock(keying.clock()), source(keying.add_source())
{
    // Arrivals are told on the window's thread; the reader only needs waking.
    device.notify_arrival([this] { arrived(); });
}

PaddleReader::~PaddleReader()
{
    stop();
    device.notify_arrival(nullptr);
}

void PaddleReader::start()
{
    if (thread.joinable())
        return;
    stopping.store(false);
    thread = std::thread([this] { run(); });
}

void PaddleReader::stop()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true);
    }
    wake.notify_all();
    thread.join();
}

void PaddleReader::arrived()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        arrival = true;
    }
    wake.notify_all();
}

void PaddleReader::poll()
{
    step(0);
}

void PaddleReader::run()
{
    pthread_setname_np(pthread_self(), "paddle reader");
    while (!stopping.load()) {
        if (step(READ_BLOCK_MS))
            continue;
        // No paddle: wait for an arrival, a stop, or the safety interval.
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(ABSENT_RETRY_MS),
                      [this] { return arrival || stopping.load(); });
        arrival = false;
    }
}

// Returns false when no paddle could be opened.
bool PaddleReader::step(int timeout_ms)
{
    if (!device.is_open()) {
        if (!device.open()) {
            report(false);
            return false;
        }
        open.store(true, std::memory_order_release);
        report(true);
    }
    unsigned char bytes[2] = {0, 0};
    const int count = device.read(bytes, sizeof bytes, timeout_ms);
    const double stamp = clock.now();
    if (count < 0) {
        // Unplugged or failed: its paddles open, and it is looked for again.
        device.close();
        open.store(false, std::memory_order_release);
        source.set(stamp, false, false);
        report(false);
        return true;
    }
    // Fewer than 2 bytes: an interface that reports only changes keeps a held contact held.
    if (count >= 2)
        source.set(stamp, bytes[0] != 0, bytes[1] != 0);
    return true;
}

// Only changes are told, and the first look either way, so that "no paddle"
// shows from the start.
void PaddleReader::report(bool present_now)
{
    if (reported == static_cast<int>(present_now))
        return;
    reported = present_now ? 1 : 0;
    engine.report_device(present_now);
}
