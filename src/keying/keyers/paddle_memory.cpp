// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/keyers/paddle_memory.h"

// Turns levels into press times, memories and a squeeze flag for the running element.
void PaddleMemory::paddles_changed(std::int64_t at, bool new_dot, bool new_dash)
{
    if (new_dot && !dot) {
        dot_down_at = at;
        // Only a press against the running element is stored: a dot tapped during a dash, not
        // during a dot.
        dot_memory = dot_memory || (current != NONE && current != '.');
    }
    if (new_dash && !dash) {
        dash_down_at = at;
        dash_memory = dash_memory || (current != NONE && current != '-');
    }
    dot = new_dot;
    dash = new_dash;
    if (current != NONE && dot && dash)
        squeeze = true;
}

void PaddleMemory::element_started(char symbol)
{
    current = symbol;
    if (symbol == '.')
        dot_memory = false;
    else
        dash_memory = false;
    // Paddles already both down count at once, without a new edge.
    squeeze = dot && dash;
}

void PaddleMemory::clear()
{
    current = NONE;
    dot_memory = false;
    dash_memory = false;
    squeeze = false;
}
