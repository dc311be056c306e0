// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/keying_simulator.h"

#include <cmath>
#include <map>

namespace {
// A mode that never lets go would run forever.
constexpr std::size_t MAX_ELEMENTS = 10000;
} // namespace

std::int64_t KeyingSimulator::samples(double milliseconds)
{
    return std::llround(milliseconds * SAMPLE_RATE / 1000.0);
}

ElementTiming KeyingSimulator::timing_at(int wpm)
{
    const double unit = 1.2 / wpm;
    ElementTiming lengths;
    // Each length is cut from the exact time, so a dash need not be three dots: at 25 wpm the unit
    // is 2116 samples (from 2116.8) and the dash 6350 (from 6350.4), not 6348.
    lengths.unit = std::int64_t(SAMPLE_RATE * unit);
    lengths.dot = lengths.unit;
    lengths.dash = std::int64_t(SAMPLE_RATE * (3.0 * unit));
    return lengths;
}

std::vector<KeyingSimulator::Edge> KeyingSimulator::edges(const std::vector<Press>& presses)
{
    // Serves as a sorted set: naming a key is enough to add it, and presses that share a moment
    // give one edge.
    std::map<std::int64_t, int> moments;
    for (const Press& press : presses) {
        moments[samples(press.from_ms)];
        moments[samples(press.to_ms)];
    }
    std::vector<Edge> result;
    for (const auto& moment : moments) {
        Edge edge{moment.first, false, false};
        for (const Press& press : presses) {
            // The end is exclusive, so a press is up at its own last moment. A dot from 0 to 100
            // ms and a dash from 50 to 100 ms give edges at 0, 2205 and 4410, the last releasing
            // both.
            const bool down = edge.at >= samples(press.from_ms) && edge.at < samples(press.to_ms);
            (press.paddle == Paddle::dot ? edge.dot : edge.dash) |= down;
        }
        // A moment that changes neither level is left out, as when one press of a paddle ends just
        // where another begins.
        if (result.empty() || result.back().dot != edge.dot || result.back().dash != edge.dash)
            result.push_back(edge);
    }
    return result;
}

std::vector<KeyingSimulator::Sent> KeyingSimulator::run(KeyerMode& mode,
                                                        const std::vector<Edge>& script) const
{
    std::vector<Sent> sent;
    std::size_t next = 0;
    enum class State { idle, clocked, held } state = State::idle;
    std::int64_t free_at = 0;
    auto deliver = [&] {
        const Edge& edge = script[next++];
        mode.paddles_changed(edge.at, edge.dot, edge.dash);
        return edge;
    };
    auto try_start = [&](std::int64_t at) {
        const auto element = mode.next_element(at, timing);
        if (!element) {
            state = State::idle;
            return;
        }
        // A length of zero is the mode's way to ask for a held element, whose end is unknown until
        // its paddle goes up.
        const bool held = element->length == 0;
        sent.push_back({element->symbol, at, held ? -1 : at + element->length, held});
        state = held ? State::held : State::clocked;
        free_at = held ? 0 : at + element->length + timing.unit;
    };
    while (sent.size() < MAX_ELEMENTS) {
        if (state == State::clocked) {
            // The mode hears of every edge up to and including the moment the next element may
            // start before it is asked for one.
            while (next < script.size() && script[next].at <= free_at)
                deliver();
            try_start(free_at);
            continue;
        }
        // A held element still down when the script runs out keeps its end of -1.
        if (next >= script.size())
            break;
        const Edge edge = deliver();
        if (state == State::held) {
            const bool still_down = sent.back().symbol == '.' ? edge.dot : edge.dash;
            // The other paddle's edges reach the mode but do not end the held element.
            if (still_down)
                continue;
            sent.back().end = edge.at;
        }
        try_start(edge.at);
    }
    return sent;
}

QString KeyingSimulator::trace(const std::vector<Sent>& sent)
{
    QString text;
    for (const Sent& element : sent) {
        text += QChar(element.symbol);
        if (element.held) {
            const double ms = (element.end - element.start) * 1000.0 / SAMPLE_RATE;
            // 10143 samples print as [230]; an element never released prints as [-1].
            text += QStringLiteral("[%1]").arg(element.end < 0 ? -1 : std::llround(ms));
        }
    }
    return text;
}
