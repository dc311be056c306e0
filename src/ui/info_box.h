// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QWidget;

// Information boxes of the program: shown without blocking the event loop, so
// timers keep running while the box is open, and deleted when closed. The box
// is a child of the given widget, so it carries the window's theme. A text too
// tall for the screen (the Morse table) scrolls inside the box, so the box and
// its OK button stay on a small screen.
class InfoBox {
  public:
    static void show(QWidget* parent, const QString& title, const QString& text);
};
