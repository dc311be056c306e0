// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The program's one dark theme: a single style sheet that the main window sets
// on itself last, so it reaches every tab and every message box opened from
// them. Rules naming an object outweigh the plain rules that follow them.
// Boxes are windows of their own: the sheet gives them the dark background
// too, or the desktop's own (often light grey) would show behind the theme's
// light text, and it keeps desktop icons off their buttons, where they would
// be drawn over the text. The language choice's gold takes dark text: white
// on it is too faint to read.
class Theme {
  public:
    static QString style_sheet();
    // The exercise tabs' own sheet: their big item label (object name bigChar).
    static QString exercise_style_sheet();
    // The big item label's declarations alone, for the label itself.
    static QString big_character_style();
};
