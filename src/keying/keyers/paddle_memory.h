// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// What the paddles did since the running element started, which is all the
// clocked keyer modes need to choose the next one. The window of an element
// runs from its start to the moment the next may start (the element and its
// one-unit gap), so a paddle tapped in the gap counts as well.
class PaddleMemory {
  public:
    static constexpr char NONE = 0;

    void paddles_changed(std::int64_t at, bool dot, bool dash);

    // An element of `symbol` starts: a new window opens, with that symbol's
    // memory spent.
    void element_started(char symbol);

    // Nothing follows the last element: the keyer is at rest.
    void clear();

    bool held(char symbol) const { return symbol == '.' ? dot : dash; }
    bool both_held() const { return dot && dash; }

    // The paddle of `symbol` was pressed in the window while the other
    // element ran (dot memory, dash memory).
    bool remembered(char symbol) const { return symbol == '.' ? dot_memory : dash_memory; }

    // Both paddles were held at some moment in the window.
    bool squeezed() const { return squeeze; }

    // The paddle that went down last; a tie goes to the dot.
    char last_pressed() const { return dash_down_at > dot_down_at ? '-' : '.'; }
    // The paddle that went down first; a tie goes to the dot.
    char first_pressed() const { return dash_down_at < dot_down_at ? '-' : '.'; }

    // The symbol of the element whose window is open, or NONE at rest.
    char running() const { return current; }

  private:
    bool dot = false;
    bool dash = false;
    std::int64_t dot_down_at = 0;
    std::int64_t dash_down_at = 0;
    bool dot_memory = false;
    bool dash_memory = false;
    bool squeeze = false;
    char current = NONE;
};
