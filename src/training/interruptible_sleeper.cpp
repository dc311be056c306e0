// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/interruptible_sleeper.h"

#include <chrono>
#include <cmath>

// Waits on a condition variable until a steady-clock deadline, while stop() sets a flag under the
// same mutex, never cleared, so a sleep ends by time or by throwing.
InterruptibleSleeper::InterruptibleSleeper(double time_scale) : scale(time_scale) {}

void InterruptibleSleeper::sleep(double seconds)
{
    double length = seconds * scale;
    // Written as a negation so that NaN fails too. A zero wait still tests the flag below, and
    // throws once stopped.
    if (!(length > 0.0) || !std::isfinite(length))
        length = 0.0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(length));
    std::unique_lock<std::mutex> lock(mutex);
    if (wake.wait_until(lock, deadline, [this] { return stop_requested; }))
        throw Interrupted{};
}

void InterruptibleSleeper::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop_requested = true;
    }
    wake.notify_all();
}

bool InterruptibleSleeper::stopped() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stop_requested;
}
