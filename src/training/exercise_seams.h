// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class Sleeper;

// What the two exercise tabs take from outside besides the decoder tab. An
// empty field means the program's own choice; tests fill them in so draws,
// gesture timers and playbacks run exactly and fast.
struct ExerciseSeams {
    // A uniform index in [0, n), n > 0. Default: the system's random generator.
    std::function<int(int n)> random_index;

    // Runs action once after ms milliseconds on the GUI thread (the trainer's
    // gesture delay). Default: a single-shot timer that dies with the tab.
    std::function<void(int ms, std::function<void()> action)> single_shot;

    // How the trainer's playbacks wait on the GUI thread. Not owned.
    // Default: whole-millisecond blocking delays.
    Sleeper* gui_sleeper = nullptr;

    // The game's playback threads wait this factor times each real length;
    // 0 makes a playback end at once.
    double playback_time_scale = 1.0;
};
