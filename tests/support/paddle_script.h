// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

// Paddle presses written as times, turned into the level changes a paddle
// source hands the keying engine.
class PaddleScript {
  public:
    static constexpr std::int64_t SAMPLE_RATE = 44100;

    enum class Paddle { dot, dash };
    // One paddle held from `from_ms` to `to_ms` (milliseconds).
    struct Press {
        Paddle paddle;
        int from_ms;
        int to_ms;
    };
    // Paddle levels from sample `at` on.
    struct Edge {
        std::int64_t at;
        bool dot;
        bool dash;
    };

    static std::int64_t samples(double milliseconds);

    // The edges of a script of presses, one per distinct moment.
    static std::vector<Edge> edges(const std::vector<Press>& presses);
};
