// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/lesson_progress.h"

// Keeps a running hit count in step with a sliding window of answers, so the pass check needs no
// recount; the 101st answer pushes the oldest out.
void LessonProgress::record(bool correct)
{
    results.push_back(correct);
    hit_count += correct ? 1 : 0;
    if (static_cast<int>(results.size()) > WINDOW) {
        hit_count -= results.front() ? 1 : 0;
        results.pop_front();
    }
}

void LessonProgress::reset()
{
    results.clear();
    hit_count = 0;
}

bool LessonProgress::passed() const
{
    // Whole numbers: 90 of 100, never a rounded 89.9 %.
    return answers() == WINDOW && hit_count * 100 >= PASS_PERCENT * WINDOW;
}
