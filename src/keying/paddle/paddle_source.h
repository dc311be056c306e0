// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/engine/spsc_queue.h"

#include <functional>

// One device that can key (the HID paddle, the keyboard): the levels it holds,
// handed to the keying engine's sound thread through a lock-free queue. Each
// source belongs to one producing thread; the engine merges all of them (a
// paddle is down while any source holds it).
class PaddleSource {
  public:
    struct Edge {
        double stamp = 0.0; // steady-clock seconds, taken when the level was read
        bool dot = false;
        bool dash = false;
    };

    explicit PaddleSource(std::function<void()> waker) : wake(std::move(waker)) {}

    // The levels now held, read at `stamp`. Repeats of the same levels are
    // dropped, so a device that reports at a steady rate costs nothing more.
    void set(double stamp, bool dot, bool dash);

    // The levels this source last handed in (producer side).
    bool dot() const { return last.dot; }
    bool dash() const { return last.dash; }

    // Sound thread side.
    bool take(Edge& edge) { return queue.pop(edge); }
    Edge* peek() { return queue.front(); }

  private:
    SpscQueue<Edge, 256> queue;
    std::function<void()> wake;
    Edge last;
};
