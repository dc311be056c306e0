// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/keyer_mode.h"

#include <QString>

#include <cstdint>
#include <vector>

// A small, exact stand-in for the keying engine, so a keyer mode can be run
// from a paddle script with every element placed on the sample clock: a
// clocked element ends after its length and the next may start one unit
// later; a held element ends at the release of its paddle, and the next may
// start at once; while idle the mode is asked at every edge.
class KeyingSimulator {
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
    struct Sent {
        char symbol;
        std::int64_t start;
        std::int64_t end; // -1 while a held element has not been released
        bool held;
    };

    explicit KeyingSimulator(const ElementTiming& lengths) : timing(lengths) {}

    static std::int64_t samples(double milliseconds);
    // The engine's lengths at a speed: whole samples of one and of three
    // units, each cut from the exact time.
    static ElementTiming timing_at(int wpm);

    // The edges of a script of presses, one per distinct moment.
    static std::vector<Edge> edges(const std::vector<Press>& presses);

    std::vector<Sent> run(KeyerMode& mode, const std::vector<Edge>& edges) const;

    // Clocked elements as their symbols, held ones as the symbol and the held
    // time in whole milliseconds: "-.", ".[230]".
    static QString trace(const std::vector<Sent>& sent);

  private:
    ElementTiming timing;
};
