// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A source of time in seconds. The keyer, the trainer's gestures and the chat's
// decoders read time only through this, so tests can drive them exactly.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// Monotonic high-resolution time, for the keyer and the trainer's gestures.
class SteadyClock final : public Clock {
  public:
    double now() const override;
};

// Wall-clock time (seconds since the epoch), which the chat's timing uses.
class WallClock final : public Clock {
  public:
    double now() const override;
};
