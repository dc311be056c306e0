// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/morse_speed.h"
#include "keying/keyers/keyer_mode_kind.h"

// What the operator sets for keying: the speed, the sidetone, the keyer's
// mode and option, and the exercises' effective speed. OperatorSettings
// holds the operator's own and keeps it in the settings store; the keying
// engine keys and sounds with a copy.
struct KeyingSettings {
    int wpm = 20;
    int frequency = 700; // Hz
    int volume = 50;     // percent
    bool iambic = false;
    // Raised-cosine rise and fall on each tone, for ears that hear clicks.
    bool soft_edges = false;
    // The exercises' overall speed (Farnsworth); 0 when off. Keying itself
    // always runs at wpm.
    int effective_wpm = 0;
    // How the paddles key (the decoder's and the game's keyer; the chat's too
    // unless basic, which leaves the chat its own keyer).
    KeyerModeKind keyer_mode = KeyerModeKind::basic;
    // Hand-timed modes: the speed read from the operator's keying is kept
    // within 25 % of the dial.
    bool adaptive_lock = false;

    // The timing unit (a dot) in seconds.
    double unit_seconds() const { return morse_speed::unit_seconds(wpm < 1 ? 1 : wpm); }

    bool operator==(const KeyingSettings& other) const
    {
        return wpm == other.wpm && frequency == other.frequency && volume == other.volume &&
               iambic == other.iambic && soft_edges == other.soft_edges &&
               effective_wpm == other.effective_wpm && keyer_mode == other.keyer_mode &&
               adaptive_lock == other.adaptive_lock;
    }
    bool operator!=(const KeyingSettings& other) const { return !(*this == other); }
};
