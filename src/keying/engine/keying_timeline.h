// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/engine/keying_event.h"
#include "keying/keyers/keyer_mode.h"

#include <array>
#include <cstdint>

class Sidetone;

// The keying as it unfolds on the sample clock, on the sound thread: the
// paddle edges at their sample positions, the keyer asked when an element may
// start, each element sounded sample by sample, the silences that complete a
// character (3 units) and a word (7 units). It allocates nothing and knows
// nothing of threads; the engine feeds it and takes its events.
class KeyingTimeline {
  public:
    class Sink {
      public:
        virtual ~Sink() = default;
        virtual void keying_event(const KeyingEvent& event) = 0;
    };

    static constexpr std::int64_t NEVER = INT64_MAX;

    explicit KeyingTimeline(Sink& events) : sink(events) {}

    // The next sample to be made.
    std::int64_t position() const { return now; }
    void set_position(std::int64_t position) { now = position; }

    // Swapped only between elements (see element_active).
    void set_sidetone(const Sidetone* tone) { sidetone = tone; }
    // The keyer to ask from now on, and the tag its elements and characters carry.
    void set_keyer(KeyerMode* mode, std::uint8_t tag = 0);
    bool element_active() const { return active; }

    // Merged paddle levels at sample `at` (>= position, in order), read at
    // steady time `stamp`. False when the queue of edges not yet reached is full.
    bool edge(std::int64_t at, bool dot, bool dash, double stamp);

    // Makes `frames` samples, adding the sidetone into mix (none: silent).
    void run(std::int16_t* mix, std::int64_t frames);

    // Anything still to happen without a new edge: an element or its tail, a
    // pending edge, a silence not yet counted out, a paddle held.
    bool busy() const;

    // Forgets the code sequence and puts the keyer back to rest; an element
    // sounding plays on.
    void reset();

  private:
    struct PendingEdge {
        std::int64_t at;
        bool dot;
        bool dash;
        double stamp;
    };

    void handle_due();
    void end_element(std::int64_t at, std::int64_t next_free);
    std::int64_t sidetone_unit() const;
    void apply_edge(const PendingEdge& e);
    void ask_keyer();
    void count_silence();
    std::int64_t next_due() const;
    void render(std::int16_t* mix, std::int64_t block_start, std::int64_t until);
    std::int16_t sample_at(std::int64_t at) const;
    void emit_event(KeyingEvent event);

    Sink& sink;
    const Sidetone* sidetone = nullptr;
    KeyerMode* keyer = nullptr;
    std::uint8_t keyer_tag = 0;
    std::uint8_t code_tag = 0; // the keyer of the code sequence's first element
    std::int64_t now = 0;

    std::array<PendingEdge, 64> edges{};
    std::size_t edge_head = 0;
    std::size_t edge_count = 0;
    bool dot = false;
    bool dash = false;

    bool active = false;
    char symbol = 0;
    bool held = false;
    std::int64_t element_start = 0;
    std::int64_t element_length = 0;
    std::int64_t element_end = NEVER;
    // A held element's fall after its release.
    bool tail_active = false;
    std::int64_t release_at = 0;

    bool may_ask = false;
    std::int64_t free_at = 0;

    bool gap = false;
    std::int64_t gap_start = 0;
    bool letter_done = false;
    bool word_done = false;
    char code[KeyingEvent::MAX_CODE] = {};
    int code_length = 0;
};
