// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class KeyingEngine;
class PaddleSource;
class QKeyEvent;
class QWidget;

// The keyboard as a paddle, for keyboard-emulating paddle adapters and for
// keying without one: Left Ctrl is the dot paddle and Right Ctrl the dash
// paddle (the adapters' convention), and '[' and ']' the same when the focus
// is not in a text field, where they are then never typed. It listens to the
// whole application while the window has focus; auto-repeat is ignored, and
// both paddles open when the window loses focus. Each change is handed to the
// keying engine as one of its sources, stamped when the key event is seen.
class KeyboardPaddle : public QObject {
    Q_OBJECT
  public:
    // The X keysyms of the two Control keys, which Qt reports alike.
    static constexpr quint32 LEFT_CONTROL = 0xffe3;
    static constexpr quint32 RIGHT_CONTROL = 0xffe4;

    KeyboardPaddle(KeyingEngine& engine, QWidget& window);
    ~KeyboardPaddle() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    bool dot() const { return ctrl_dot || bracket_dot; }
    bool dash() const { return ctrl_dash || bracket_dash; }

  private:
    bool key(QKeyEvent* event, bool down);
    void release_all();
    void hand_in();
    static bool typing_field(QWidget* widget);

    KeyingEngine& engine;
    PaddleSource& source;
    QWidget& window;
    bool ctrl_dot = false;
    bool ctrl_dash = false;
    bool bracket_dot = false;
    bool bracket_dash = false;
};
