// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>

// Whether a Koch lesson is learnt: the share of hits over the latest answers
// given in it. The next lesson is offered once the window is full and at
// least 90 % of it are hits, so a lucky start of ten hits offers nothing.
class LessonProgress {
  public:
    static constexpr int WINDOW = 100;
    static constexpr int PASS_PERCENT = 90;

    void record(bool correct);
    // Forgets every answer: a new lesson starts from nothing.
    void reset();

    int answers() const { return static_cast<int>(results.size()); }
    int hits() const { return hit_count; }
    bool passed() const;

  private:
    std::deque<bool> results;
    int hit_count = 0;
};
