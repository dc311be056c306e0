// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_station.h"
#include "support/manual_clock.h"
#include "support/paddle_script.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"

#include <QChar>
#include <QStringList>

#include <vector>

// The keying engine driven by hand, with no thread of its own: a hand-moved
// clock, a scripted paddle read once per block, and the stream made block by
// block into a recording. Events are published on the test's thread, so the
// signals arrive at once and in order.
class KeyingRig {
  public:
    static constexpr int BLOCK = 256;

    struct Element {
        QChar symbol;
        std::int64_t position;
        std::int64_t end = -1; // where its tone stopped; -1 while it sounds
    };
    // One sound in the stream: a run of non-zero samples.
    struct Sound {
        std::int64_t start;
        std::int64_t length;
    };
    struct Character {
        QString code;
        std::int64_t position;
    };

    // The recorder notes each sound it is handed by the rig's clock.
    explicit KeyingRig(bool audio_open = true);

    // Makes blocks until `seconds` have passed: each block the clock is set
    // to the block's time, the paddle polled, the block made and the events
    // published.
    void run(double seconds);
    // Holds the scripted paddle's levels for `seconds`, then releases them.
    void key(bool dot_paddle, bool dash_paddle, double seconds);
    // Keys a code sequence as one character: each element held until it has
    // started and released, its gap waited out, then the letter's silence.
    void key_code(const QString& code);
    // Hands the rig's own source each edge at its exact time (`at` counted
    // from the rig's start, so each lands the engine's fixed delay later),
    // then runs `then_seconds` more.
    void play(const std::vector<PaddleScript::Edge>& script, double then_seconds);
    // Makes blocks until the stream reaches the steady-clock time given.
    void run_to(double time);
    // Makes one block.
    void step();

    // While set, the blocks' events wait in the engine until the test
    // publishes them, as they wait for a window's thread that is busy.
    bool hold_events = false;

    // The separate sounds made so far: runs of non-zero samples parted by at
    // least `gap` zero samples (a tone's own zero crossings are far shorter).
    std::vector<Sound> sounds(std::int64_t gap = 64) const;

    // The sample position of a steady-clock time, and back.
    std::int64_t position_of(double time) const;
    double time_of(std::int64_t position) const;
    std::int64_t position() const { return made; }

    ManualClock clock;
    ScriptedPaddle paddle;
    RecordingAudioOutput audio;
    KeyingStation station;
    KeyingEngine& engine;
    // A source the test sets by hand, with exact stamps.
    PaddleSource& hand;

    Samples stream;
    std::vector<Element> elements;
    std::vector<Character> characters;
    std::vector<std::int64_t> words;
    std::vector<std::int64_t> edges;
    // The merged paddle levels as last published.
    bool dot = false;
    bool dash = false;

  private:
    double start;
    std::int64_t made = 0;
};
