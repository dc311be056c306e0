// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/sleeper.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

int MillisecondSleeper::whole_ms(double seconds)
{
    const double ms = seconds * 1000.0;
    // Truncation, not rounding: at 12 WPM a unit of 0.09999999999999999 s is a
    // 99 ms wait, which is the trainer's rhythm. The guards keep the cast defined.
    if (!(ms >= 0.0))
        return 0;
    if (ms >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(ms);
}

void MillisecondSleeper::sleep(double seconds)
{
    const int ms = whole_ms(seconds);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ExactSleeper::sleep(double seconds)
{
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
