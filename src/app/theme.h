#pragma once

#include <QString>

// The program's one dark theme: a single style sheet that the main window sets
// on itself last, so it reaches every tab and every message box opened from
// them. Rules naming an object outweigh the plain rules that follow them.
class Theme {
public:
    static QString style_sheet();
};
