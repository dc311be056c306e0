// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/keyboard_paddle.h"

#include "common/clock.h"
#include "keying/engine/keying_engine.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

KeyboardPaddle::KeyboardPaddle(KeyingEngine& keying, QWidget& main_window)
    : QObject(&main_window), engine(keying), source(keying.add_source()), window(main_window)
{
    qApp->installEventFilter(this);
}

KeyboardPaddle::~KeyboardPaddle()
{
    qApp->removeEventFilter(this);
}

bool KeyboardPaddle::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return key(static_cast<QKeyEvent*>(event), true);
    case QEvent::KeyRelease:
        return key(static_cast<QKeyEvent*>(event), false);
    case QEvent::ApplicationDeactivate:
        release_all();
        break;
    // Other widgets' deactivation comes through here too; only this window's opens the paddles,
    // since a held key's release may then go elsewhere and leave its paddle closed.
    case QEvent::WindowDeactivate:
        if (watched == &window)
            release_all();
        break;
    default:
        break;
    }
    return false;
}

// True when the event was a paddle key that must not reach a widget.
bool KeyboardPaddle::key(QKeyEvent* event, bool down)
{
    // With another window active, such as a dialog, keys pass through untouched.
    if (!window.isActiveWindow())
        return false;
    const int code = event->key();
    if (code == Qt::Key_Control) {
        if (event->isAutoRepeat())
            return false;
        const quint32 sym = event->nativeVirtualKey();
        if (sym == LEFT_CONTROL)
            ctrl_dot = down;
        else if (sym == RIGHT_CONTROL)
            ctrl_dash = down;
        else
            return false;
        hand_in();
        return false; // Control still makes shortcuts with other keys
    }
    if (code != Qt::Key_BracketLeft && code != Qt::Key_BracketRight)
        return false;
    // Whether the earlier press was taken as a paddle. A '[' typed into a field leaves this false,
    // so its release passes on too; one pressed elsewhere is still released here after the focus
    // moves to a field.
    const bool held = code == Qt::Key_BracketLeft ? bracket_dot : bracket_dash;
    // A release always counts, wherever the focus went meanwhile.
    if (down && typing_field(QApplication::focusWidget()))
        return false;
    if (!down && !held)
        return false;
    // Repeats of a held bracket are swallowed but change nothing; their release and press pairs
    // would otherwise open and close the paddle.
    if (!event->isAutoRepeat()) {
        (code == Qt::Key_BracketLeft ? bracket_dot : bracket_dash) = down;
        hand_in();
    }
    return true;
}

void KeyboardPaddle::release_all()
{
    ctrl_dot = ctrl_dash = bracket_dot = bracket_dash = false;
    hand_in();
}

void KeyboardPaddle::hand_in()
{
    // Both paddles go together, each closed while either of its keys is down: with Left Ctrl and
    // '[' held, letting go of one keeps dot() true.
    source.set(engine.clock().now(), dot(), dash());
}

// No focus or a read-only text view counts as not typing, so the brackets key there; a spin box
// counts even when read-only.
bool KeyboardPaddle::typing_field(QWidget* widget)
{
    if (!widget)
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<QAbstractSpinBox*>(widget) != nullptr;
}
