// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// A sound made block by block on the sound thread, from its first sample to
// its last: the keying engine starts one at a sample of its clock and calls
// render for every block until it is finished. Everything it needs is made
// before it is handed over, so render never allocates, locks or waits.
class SoundSource {
  public:
    virtual ~SoundSource() = default;
    // Adds the next `frames` samples (44,100 Hz mono, signed 16-bit) into
    // mix, clamped to 16 bits; with mix null it only moves on.
    virtual void render(std::int16_t* mix, int frames) = 0;
    // True once every sample has been rendered.
    virtual bool finished() const = 0;
};
