// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/paddle_script.h"

#include <cmath>
#include <map>

// Converts times to sample positions, which edges() uses for both the moments it examines and the
// comparisons at each, so the two agree exactly.
std::int64_t PaddleScript::samples(double milliseconds)
{
    return std::llround(milliseconds * SAMPLE_RATE / 1000.0);
}

std::vector<PaddleScript::Edge> PaddleScript::edges(const std::vector<Press>& presses)
{
    std::map<std::int64_t, int> moments;
    for (const Press& press : presses) {
        // Only the key matters: the map sorts the moments and merges equal ones.
        moments[samples(press.from_ms)];
        moments[samples(press.to_ms)];
    }
    std::vector<Edge> result;
    for (const auto& moment : moments) {
        Edge edge{moment.first, false, false};
        for (const Press& press : presses) {
            // The end is exclusive: a press from 0 to 100 ms is down from sample 0 and up at 4410.
            const bool down = edge.at >= samples(press.from_ms) && edge.at < samples(press.to_ms);
            (press.paddle == Paddle::dot ? edge.dot : edge.dash) |= down;
        }
        // A moment that changes neither level adds no edge.
        if (result.empty() || result.back().dot != edge.dot || result.back().dash != edge.dash)
            result.push_back(edge);
    }
    return result;
}
