// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "training/sleeper.h"

#include <condition_variable>
#include <mutex>

// The game's playback threads wait with this: an exact sleep that another
// thread can cut short. Once stop() is called every sleep, current or future,
// throws Interrupted, which unwinds the playback (Morse or the wait for a
// clip's end) at once without those routines knowing about cancellation.
class InterruptibleSleeper final : public Sleeper {
  public:
    struct Interrupted {};

    // Each sleep lasts time_scale times the length asked for (1 in the program).
    explicit InterruptibleSleeper(double time_scale = 1.0);

    void sleep(double seconds) override;
    void stop();
    bool stopped() const;

  private:
    const double scale;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stop_requested = false;
};
