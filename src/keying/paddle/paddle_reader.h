// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class Clock;
class KeyingEngine;
class PaddleDevice;
class PaddleSource;

// Reads the HID paddle on a thread of its own: a blocking read, each report
// stamped on the steady clock the moment it is read and handed to the keying
// engine as one of its sources. While no paddle is there it sleeps until the
// device says one may have arrived (or, as a safety net, a second passes), so
// an absent paddle costs nothing. Without a thread (tests) poll() does one
// step on the caller's thread.
class PaddleReader {
  public:
    // How long one read may block, so that stopping never waits longer.
    static constexpr int READ_BLOCK_MS = 250;
    static constexpr int ABSENT_RETRY_MS = 1000;

    PaddleReader(PaddleDevice& device, KeyingEngine& engine);
    ~PaddleReader();
    PaddleReader(const PaddleReader&) = delete;
    PaddleReader& operator=(const PaddleReader&) = delete;

    void start();
    void stop();

    // One step on the caller's thread: open if absent, read what is waiting.
    void poll();

    // True while the paddle is open (any thread).
    bool present() const { return open.load(std::memory_order_acquire); }

  private:
    void run();
    bool step(int timeout_ms);
    void arrived();
    void report(bool present_now);

    PaddleDevice& device;
    KeyingEngine& engine;
    const Clock& clock;
    PaddleSource& source;
    std::atomic<bool> open{false};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool arrival = false;
    int reported = -1; // the presence last told to the engine; -1 none yet
    std::thread thread;
};
