// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/koch_course.h"

#include <algorithm>

// Turns a lesson number into the opening part of one fixed character list, after clamping the
// number to the course's range.
const QStringList& KochCourse::lesson_order()
{
    static const QStringList order = {"K", "M", "U", "R", "E", "S", "N", "A", "P", "T", "L",
                                      "W", "I", ".", "J", "Z", "=", "F", "O", "Y", ",", "V",
                                      "G", "5", "/", "Q", "9", "2", "H", "3", "8", "B", "?",
                                      "4", "7", "C", "1", "D", "6", "0", "X"};
    return order;
}

int KochCourse::clamp_lesson(int lesson)
{
    return std::clamp(lesson, OFF, LAST_LESSON);
}

QStringList KochCourse::characters(int lesson)
{
    const int clamped = clamp_lesson(lesson);
    if (clamped == OFF)
        return {};
    // Lesson 1 takes two entries, K and M; lesson 40 takes all 41.
    return lesson_order().mid(0, clamped + 1);
}
