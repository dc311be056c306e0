// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// The listening trainer's paddle as a three-way remote control: a press of
// the dot paddle alone replays, of the dash paddle alone moves on, and both
// pressed within COMBO_TOLERANCE of each other reveal. A single press acts
// only when its wait has run out (SINGLE_ACTION_DELAY_MS), so that the other
// paddle can still join it; the caller runs those waits (a timer) and asks
// when they end. Times are seconds on the steady clock, handed in.
class PaddleGestures {
  public:
    // Two rising edges at most this far apart (seconds) are one combination.
    static constexpr double COMBO_TOLERANCE = 0.12;
    // How long a single paddle's action waits for the other paddle.
    static constexpr int SINGLE_ACTION_DELAY_MS = static_cast<int>(COMBO_TOLERANCE * 1000);

    // What a change of levels asks for, in this order: a wait to start for
    // each paddle just pressed, then the reveal at once.
    struct Reaction {
        bool wait_dot = false;
        bool wait_dash = false;
        bool reveal = false;
    };

    // The paddle levels as they changed at `now`.
    Reaction update(bool dot, bool dash, double now);
    // The dot or dash paddle's wait has run out: whether its single action
    // happens now. A wait left from before a combination acts on a newer
    // press of its paddle, or not at all.
    bool dot_wait_over();
    bool dash_wait_over();

    // Levels seen elsewhere are no gesture: both paddles taken as open, so a
    // paddle still held counts as pressed at its next change.
    void forget_levels() { set_levels(false, false); }
    // The levels as they are, without a press (a paddle held on arrival).
    void set_levels(bool dot, bool dash);
    bool dot_held() const { return last_dot; }
    bool dash_held() const { return last_dash; }

  private:
    bool last_dot = false;
    bool last_dash = false;
    std::optional<double> dot_press_time;
    std::optional<double> dash_press_time;
    bool combo_triggered = false;
};
