#pragma once

#include "decoder/paddle_device.h"

#include <deque>

// A paddle the test plugs, unplugs and presses by hand. Each call to press()
// queues one 2-byte report; with no report queued a read returns 0 (nothing
// within the time limit), like an interface that reports only changes.
class ScriptedPaddle final : public PaddleDevice {
public:
    bool open() override;
    bool is_open() const override { return opened; }
    int read(unsigned char* buffer, std::size_t length, int timeout_ms) override;
    void close() override;

    void plug() { present = true; }
    void unplug() { present = false; }
    void press(bool dot, bool dash);
    void queue_raw(std::deque<unsigned char> report) { reports.push_back(std::move(report)); }

    int open_calls = 0;
    int close_calls = 0;

private:
    bool present = true;
    bool opened = false;
    std::deque<std::deque<unsigned char>> reports;
};
