// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"
#include "keying/engine/keying_settings.h"
#include "keying/keyers/keyer_mode.h"

#include <cstdint>

// The sidetone for one set of settings, made once on the window's thread and
// then only read on the sound thread: the dot and the dash as the very samples
// the program has always played (the same sine, the same peak per volume),
// softened at both ends when asked, and what a held element needs (its
// per-sample phase step and the rise and fall ramps).
class Sidetone {
  public:
    // 5 ms of rise and of fall when the edges are soft.
    static constexpr int RAMP_SAMPLES = 220;

    explicit Sidetone(const KeyingSettings& settings);

    const ElementTiming& timing() const { return lengths; }

    // Sample i of a clocked element of the given symbol and length; samples of
    // a length other than the dot's or the dash's are made by the oscillator.
    std::int16_t clocked(char symbol, std::int64_t length, std::int64_t i) const;
    // Sample i of an element held open; `release` is the sample index at which
    // its paddle opened (or -1 while still held). Zero once the fall is over.
    std::int16_t held(std::int64_t i, std::int64_t release) const;
    // How many samples a held element still sounds after its release.
    std::int64_t tail() const { return soft ? RAMP_SAMPLES : 0; }

    // The envelope factor at sample i of a tone of n samples (1 without soft edges).
    double envelope(std::int64_t i, std::int64_t n) const;

  private:
    std::int16_t oscillator(std::int64_t i) const;

    ElementTiming lengths;
    Samples dot_samples;
    Samples dash_samples;
    double amplitude;
    double phase_step;
    bool soft;
};
