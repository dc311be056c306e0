// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/paddle/paddle_device.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

// A paddle the test plugs, unplugs and presses by hand. Each call to press()
// queues one 2-byte report; with no report queued a read waits up to its time
// limit and returns 0, like an interface that reports only changes. Safe to
// press from the test while the keying engine's reader thread reads.
class ScriptedPaddle final : public PaddleDevice {
  public:
    bool open() override;
    bool is_open() const override { return opened.load(); }
    int read(unsigned char* buffer, std::size_t length, int timeout_ms) override;
    void close() override;

    void plug();
    void unplug();
    void press(bool dot, bool dash);
    void queue_raw(std::deque<unsigned char> report);

    std::atomic<int> open_calls{0};
    std::atomic<int> close_calls{0};

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool present = true;
    std::atomic<bool> opened{false};
    std::deque<std::deque<unsigned char>> reports;
};
