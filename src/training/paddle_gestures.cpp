// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/paddle_gestures.h"

#include <cmath>

// Turns paddle level changes into gestures by comparing each level with the one before and keeping
// the time of a press not yet acted on. A combination clears both times, so waits started earlier
// find nothing to do. A lone press keeps its time until its wait uses it up.
PaddleGestures::Reaction PaddleGestures::update(bool dot, bool dash, double now)
{
    Reaction reaction;
    if (dot && !last_dot) {
        dot_press_time = now;
        combo_triggered = false;
        reaction.wait_dot = true;
    }
    if (dash && !last_dash) {
        dash_press_time = now;
        combo_triggered = false;
        reaction.wait_dash = true;
    }
    // Presses at 5.00 s and 5.10 s are 0.10 apart and reveal; at 5.00 s and 5.20 s they stay
    // single.
    if (dot_press_time && dash_press_time &&
        std::fabs(*dot_press_time - *dash_press_time) <= COMBO_TOLERANCE) {
        combo_triggered = true;
        dot_press_time.reset();
        dash_press_time.reset();
        reaction.reveal = true;
    }
    set_levels(dot, dash);
    return reaction;
}

// A wait looks only at the state as it stands when it ends.
bool PaddleGestures::dot_wait_over()
{
    if (combo_triggered || !dot_press_time)
        return false;
    dot_press_time.reset();
    return true;
}

bool PaddleGestures::dash_wait_over()
{
    if (combo_triggered || !dash_press_time)
        return false;
    dash_press_time.reset();
    return true;
}

void PaddleGestures::set_levels(bool dot, bool dash)
{
    last_dot = dot;
    last_dash = dash;
}
