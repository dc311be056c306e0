// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Maps steady-clock time (seconds) to sample positions of the sound stream
// and back. Each block of the stream reports the time it was asked for; a
// sound card asks with some jitter, so with smoothing on those times go
// through a delay-locked loop (a second-order filter that follows the
// stream's true period) and a late or early callback does not move where a
// paddle edge lands. Without smoothing (a stream clocked by the steady clock
// itself, or a test) the reported times are taken as exact.
class StreamClock {
  public:
    static constexpr double SAMPLE_RATE = 44100.0;
    // How fast the loop follows the callbacks: slow enough to ignore their
    // jitter, fast enough to follow a sound card whose rate is off by 1 %.
    static constexpr double BANDWIDTH_HZ = 0.5;
    // A jump this large (a stalled device, a suspend) starts the loop afresh.
    static constexpr double RESYNC_S = 0.1;

    explicit StreamClock(bool smooth = false) : smoothing(smooth) {}

    // A block of `frames` samples starting at `position` was asked for at `now`.
    void block(std::int64_t position, int frames, double now);

    bool started() const { return have_anchor; }
    // The stream paused: the next block's time is taken as it comes, keeping
    // the rate measured so far (a sound card's rate does not change while it
    // waits).
    void resync() { phase_lost = true; }
    // The sample position at steady time t (rounded), and the time of a position.
    std::int64_t position_at(double t) const;
    double time_at(std::int64_t position) const;
    // Samples per second as measured (the nominal rate without smoothing).
    double rate() const { return samples_per_second; }

  private:
    void restart(std::int64_t position, int frames, double now);

    bool smoothing;
    bool have_anchor = false;
    bool phase_lost = false;
    std::int64_t anchor_position = 0;
    double anchor_time = 0.0;
    double samples_per_second = SAMPLE_RATE;
    // Loop state: predicted time of the next block and the filtered period.
    double next_time = 0.0;
    double period = 0.0;
    int block_frames = 0;
    double gain_b = 0.0;
    double gain_c = 0.0;
};
