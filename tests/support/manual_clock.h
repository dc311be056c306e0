// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/clock.h"

// A clock that moves only when the test says so.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(double start = 1000.0) : time(start) {}
    double now() const override { return time; }
    void advance(double seconds) { time += seconds; }
    void set(double seconds) { time = seconds; }

  private:
    double time;
};
