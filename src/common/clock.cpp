// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/clock.h"

#include <chrono>

// Turns std::chrono readings into fractional seconds; steady readings have an arbitrary start, so
// only their differences mean anything.
double SteadyClock::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double WallClock::now() const
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
