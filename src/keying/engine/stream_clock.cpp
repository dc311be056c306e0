// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/engine/stream_clock.h"

#include <cmath>

void StreamClock::restart(std::int64_t position, int frames, double now)
{
    have_anchor = true;
    anchor_position = position;
    anchor_time = now;
    block_frames = frames;
    period = frames / SAMPLE_RATE;
    next_time = now + period;
    samples_per_second = SAMPLE_RATE;
    const double omega = 2.0 * M_PI * BANDWIDTH_HZ * period;
    gain_b = std::sqrt(2.0) * omega;
    gain_c = omega * omega;
}

void StreamClock::block(std::int64_t position, int frames, double now)
{
    if (!smoothing) {
        have_anchor = true;
        anchor_position = position;
        anchor_time = now;
        return;
    }
    if (phase_lost && have_anchor && frames == block_frames) {
        // A card that ran dry plays the first block it is given at once,
        // where in steady running a block is asked for a block before it
        // plays: this one counts as asked a block ago, so that a press after
        // the rest sounds as long after it as every other, and the next
        // block, asked at once to refill the card, is on time.
        phase_lost = false;
        anchor_position = position;
        anchor_time = now - period;
        next_time = now;
        return;
    }
    phase_lost = false;
    // A change of block size or a jump in time or position: begin again.
    const bool continuous = have_anchor && frames == block_frames &&
                            position == anchor_position + block_frames &&
                            std::fabs(now - next_time) < RESYNC_S;
    if (!continuous) {
        restart(position, frames, now);
        return;
    }
    const double error = now - next_time;
    anchor_time = next_time;
    anchor_position = position;
    next_time += gain_b * error + period;
    period += gain_c * error;
    samples_per_second = frames / period;
}

std::int64_t StreamClock::position_at(double t) const
{
    return anchor_position + std::llround((t - anchor_time) * samples_per_second);
}

double StreamClock::time_at(std::int64_t position) const
{
    return anchor_time + static_cast<double>(position - anchor_position) / samples_per_second;
}
