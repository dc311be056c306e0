// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a playback waits. The listening trainer waits on the GUI thread in whole
// milliseconds; the game's playback thread sleeps exactly; tests advance a
// clock instead of waiting.
class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep(double seconds) = 0;
};

// A blocking delay of int(seconds x 1000) milliseconds (truncated toward zero),
// as the trainer's playback on the GUI thread makes it.
class MillisecondSleeper final : public Sleeper {
  public:
    void sleep(double seconds) override;

    // The delay sleep() makes, in milliseconds: seconds x 1000 in double
    // precision, truncated toward zero; 0 for negative or NaN lengths.
    static int whole_ms(double seconds);
};

// A sleep of the exact length on the calling thread.
class ExactSleeper final : public Sleeper {
  public:
    void sleep(double seconds) override;
};
