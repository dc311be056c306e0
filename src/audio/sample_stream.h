// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Something that adds its own samples into the sound stream as it is made:
// the keying engine's sidetone. Called on the sound thread, one block at a
// time, so it must not allocate, lock or wait.
class SampleStream {
  public:
    virtual ~SampleStream() = default;
    // Adds `frames` samples (44,100 Hz mono, signed 16-bit) into mix, or only
    // moves its clock on when mix is null (no sound device). `now` is the
    // steady-clock time at which the block was asked for.
    virtual void render(std::int16_t* mix, int frames, double now) = 0;
    // True while nothing is to be made until something is handed in, and
    // whoever hands something in wakes the output (AudioOutput::wake_stream):
    // the device may then stop asking for blocks. Called on the sound thread.
    virtual bool at_rest() const { return false; }
    // The device stopped asking for blocks for a while and now asks again:
    // the next block's time is not where the last one's pointed.
    virtual void resumed() {}
};
