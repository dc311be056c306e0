// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The speeds over an export's audio: one speed throughout, or 1 WPM faster
// after every so many minutes (as ebook2cw's -Q does), up to 60 WPM. A
// Farnsworth effective speed rises with the character speed, never above it.
class SpeedSchedule {
  public:
    static constexpr double TOP_WPM = 60;

    struct Speeds {
        double wpm = 20;
        double effective_wpm = 0; // 0: no Farnsworth spacing
    };

    // step_minutes: 0 for one speed throughout.
    SpeedSchedule(double wpm, double effective_wpm, int step_minutes);

    // The speeds for audio starting elapsed_s seconds from the start.
    Speeds at(double elapsed_s) const;
    // Seconds from elapsed_s to the next rise; a negative number when the
    // speed never rises again.
    double until_next_step(double elapsed_s) const;

  private:
    int steps_at(double elapsed_s) const;

    Speeds start;
    double step_s;
};
