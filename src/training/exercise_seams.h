// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// What the two exercise tabs take from outside besides their context. An
// empty field means the program's own choice; tests fill them in so draws
// and gesture timers run exactly and fast.
struct ExerciseSeams {
    // A uniform index in [0, n), n > 0. Default: the system's random generator.
    std::function<int(int n)> random_index;

    // Runs action once after ms milliseconds on the GUI thread (the trainer's
    // gesture delay). Default: a single-shot timer that dies with the tab.
    std::function<void(int ms, std::function<void()> action)> single_shot;
};
