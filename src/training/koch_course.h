// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// The Koch course: characters are learnt in a fixed order, at full speed from
// the first lesson on, two at first and one more with each lesson. Lesson N
// (1 to 40) trains the first N + 1 characters of the order; lesson 0 is "off".
class KochCourse {
  public:
    static constexpr int OFF = 0;
    static constexpr int LAST_LESSON = 40;

    // K M U R E S N A P T L W I . J Z = F O Y , V G 5 / Q 9 2 H 3 8 B ? 4 7 C 1 D 6 0 X
    static const QStringList& lesson_order();

    // The characters of a lesson in course order; empty for OFF. A lesson
    // outside 0..40 is taken as the nearest end of that range.
    static QStringList characters(int lesson);

    static int clamp_lesson(int lesson);
};
