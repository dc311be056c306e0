// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/keying_rig.h"

#include "keying/engine/sidetone.h"
#include "keying/paddle/paddle_reader.h"

#include <cmath>

// Drives a real engine from a hand-moved clock, with the count of samples made so far as the
// measure of time. Each step() sets the clock, polls the paddle, renders one block into the stream
// and publishes events, which the slots connected here record as sample positions. The other
// driving methods move time on only through step(), so they stop on block boundaries. Positions
// count from the clock's reading at construction.
KeyingRig::KeyingRig(bool audio_open)
    : clock(1000.0), audio(&clock, audio_open), station(paddle, audio, clock, false),
      engine(station.engine()), hand(engine.add_source()), start(clock.now())
{
    engine.set_stream(BLOCK, false);
    using Route = KeyingEngine::Route;
    QObject::connect(&engine, &KeyingEngine::element_started,
                     [this](QChar symbol, double time, Route) {
                         elements.push_back({symbol, position_of(time)});
                     });
    QObject::connect(&engine, &KeyingEngine::element_ended, [this](QChar, double time, Route) {
        // Closes the latest element, so it relies on an element's end arriving before the next
        // one's start.
        if (!elements.empty())
            elements.back().end = position_of(time);
    });
    QObject::connect(&engine, &KeyingEngine::character_completed,
                     [this](const QString& code, double time, Route) {
                         characters.push_back({code, position_of(time)});
                     });
    QObject::connect(&engine, &KeyingEngine::word_space,
                     [this](double time, Route) { words.push_back(position_of(time)); });
    QObject::connect(&engine, &KeyingEngine::paddles_changed,
                     [this](bool dot_level, bool dash_level, double time) {
                         edges.push_back(position_of(time));
                         dot = dot_level;
                         dash = dash_level;
                     });
}

std::int64_t KeyingRig::position_of(double time) const
{
    // Rounded, not cut: a time made by time_of() can come back a hair below its whole sample.
    return std::llround((time - start) * AudioOutput::SAMPLE_RATE);
}

double KeyingRig::time_of(std::int64_t position) const
{
    return start + static_cast<double>(position) / AudioOutput::SAMPLE_RATE;
}

void KeyingRig::run(double seconds)
{
    // Whole blocks only: 441 samples take two blocks, 512. The next call counts from there, so
    // overshoots add up.
    const std::int64_t until = made + std::llround(seconds * AudioOutput::SAMPLE_RATE);
    while (made < until)
        step();
}

void KeyingRig::play(const std::vector<PaddleScript::Edge>& script, double then_seconds)
{
    // Edges belong in rising order. One at 300 is handed over when 512 samples are made; one
    // already behind the stream is stamped in the past.
    for (const PaddleScript::Edge& edge : script) {
        // Set once the block holding its moment is made: the next block takes
        // it, and the fixed delay (more than a block) puts it ahead of that.
        while (made <= edge.at)
            step();
        hand.set(time_of(edge.at), edge.dot, edge.dash);
    }
    run(then_seconds);
}

void KeyingRig::run_to(double time)
{
    while (time_of(made) < time)
        step();
}

std::vector<KeyingRig::Sound> KeyingRig::sounds(std::int64_t gap) const
{
    std::vector<Sound> found;
    std::int64_t last = -1;
    for (std::int64_t at = 0; at < static_cast<std::int64_t>(stream.size()); ++at) {
        if (stream[static_cast<std::size_t>(at)] == 0)
            continue;
        // With a gap of 64, 64 zeros between two samples put them 65 apart and start a new sound;
        // 63 zeros are bridged and count in the length.
        if (found.empty() || at - last > gap)
            found.push_back({at, 1});
        else
            found.back().length = at - found.back().start + 1;
        last = at;
    }
    return found;
}

void KeyingRig::step()
{
    clock.set(time_of(made));
    station.paddle_reader().poll();
    Samples block(BLOCK, 0);
    engine.render(block.data(), BLOCK, clock.now());
    stream.insert(stream.end(), block.begin(), block.end());
    made += BLOCK;
    if (!hold_events)
        engine.publish_pending();
    // Moved to the block's end, so whatever the test does between steps is stamped at the stream's
    // end.
    clock.set(time_of(made));
}

void KeyingRig::key_code(const QString& code)
{
    const ElementTiming timing = Sidetone(engine.settings()).timing();
    for (const QChar symbol : code) {
        const bool dot_element = symbol == QLatin1Char('.');
        const std::size_t before = elements.size();
        paddle.press(dot_element, !dot_element);
        // Waits for the published start event, so hold_events must be off here.
        while (elements.size() == before)
            step();
        paddle.press(false, false);
        // Counted from the element's recorded start: with a unit of 2000, a dot begun at 1000 is
        // waited out until 5000.
        const std::int64_t end =
            elements.back().position + (dot_element ? timing.dot : timing.dash) + timing.unit;
        while (made < end)
            step();
    }
    // The last element's own gap has already passed, so the silence comes to about four units and
    // 10 ms.
    run(3.0 * static_cast<double>(timing.unit) / AudioOutput::SAMPLE_RATE + 0.01);
}

void KeyingRig::key(bool dot_paddle, bool dash_paddle, double seconds)
{
    paddle.press(dot_paddle, dash_paddle);
    run(seconds);
    // No block follows, so the engine sees this release at the next step().
    paddle.press(false, false);
}
