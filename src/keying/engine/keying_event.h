// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// What the keying engine tells its subscribers, as it leaves the sound thread:
// a plain value with room for a whole code sequence, so that making one
// allocates nothing.
struct KeyingEvent {
    // Longer sequences are no character; they keep their first symbols.
    static constexpr int MAX_CODE = 31;

    enum class Kind : std::uint8_t {
        ElementStarted,
        ElementEnded,
        CharacterCompleted,
        WordSpace,
        PaddlesChanged,
        SoundFinished
    };

    Kind kind = Kind::ElementStarted;
    std::int64_t position = 0; // sample position on the engine's clock
    double time = 0.0;         // steady-clock seconds (for an edge: when it was read)
    std::uint8_t tag = 0;      // the tag of the keyer that keyed it, its route (not for edges)
    char symbol = 0;           // ElementStarted, ElementEnded
    bool dot = false;          // PaddlesChanged: the merged levels
    bool dash = false;
    std::uint8_t code_length = 0; // CharacterCompleted
    std::uint32_t sound = 0;      // SoundFinished: the sound's number
    char code[MAX_CODE] = {};
};
