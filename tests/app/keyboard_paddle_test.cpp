// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard as a paddle: which keys key, where the brackets may not, and
// that auto-repeat and focus loss behave; the levels reach the keying engine.
#include "app/keyboard_paddle.h"
#include "support/keying_rig.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// A key event as the window system gives it, with the keysym that tells the
// two Control keys apart.
bool send_key(QWidget* to, bool down, int key, quint32 keysym, const QString& text = {},
              bool repeat = false)
{
    // The keysym goes in as the native virtual key, between a zero scan code and zero native
    // modifiers. Both Control keys share Qt::Key_Control, so this number is the only thing that
    // differs between them.
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, 0, keysym, 0,
                    text, repeat);
    // sendEvent delivers before it returns, so callers can check the paddle levels on the next
    // line without running the event loop.
    QApplication::sendEvent(to, &event);
    return event.isAccepted();
}
} // namespace

// Sends key events to a small window with a text field and a button, then checks the result in two
// places: the levels KeyboardPaddle reports at once, and those the rig has seen after its engine
// has run. The button stands for any widget that takes no text, the field for one where brackets
// must stay typable. Each test gets a new rig and window from init(), so a key left down in one
// cannot reach the next.
class KeyboardPaddleTest : public QObject {
    Q_OBJECT
  private slots:
    void init()
    {
        // The rig comes first because the keyboard paddle made below is given its engine.
        rig = std::make_unique<KeyingRig>();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Adding the field and the button to the layout makes them children of the window, which
        // deletes them. The plain pointers are valid only until cleanup().
        field = new QLineEdit;
        button = new QPushButton(QStringLiteral("x"));
        layout->addWidget(field);
        layout->addWidget(button);
        keyboard = new KeyboardPaddle(rig->engine, *window);
        window->show();
        window->activateWindow();
        // Focus can be given only in an active window. A failure here skips the test function
        // instead of letting it fail later for a less clear reason.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        // The window goes before the rig, the reverse of init(), so that the engine outlives the
        // widgets whose keys feed it.
        window.reset();
        rig.reset();
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<bool>("in_field");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<bool>("dash");
        // 0xffe3 and 0xffe4 are the X11 keysyms of the left and right Control keys. The int() and
        // the u suffix give the values the exact types of their columns, which Qt Test checks.
        QTest::newRow("Left Ctrl: dot")
            << int(Qt::Key_Control) << 0xffe3u << false << true << false;
        QTest::newRow("Right Ctrl: dash")
            << int(Qt::Key_Control) << 0xffe4u << false << false << true;
        QTest::newRow("Left Ctrl in a text field too")
            << int(Qt::Key_Control) << 0xffe3u << true << true << false;
        QTest::newRow("[: dot") << int(Qt::Key_BracketLeft) << 0x5bu << false << true << false;
        QTest::newRow("]: dash") << int(Qt::Key_BracketRight) << 0x5du << false << false << true;
        // Only the brackets depend on the focus: the same key gives a dot in the row above, where
        // the button has it.
        QTest::newRow("[ in a text field is typed, not keyed")
            << int(Qt::Key_BracketLeft) << 0x5bu << true << false << false;
        QTest::newRow("another key keys nothing")
            << int(Qt::Key_A) << 0x61u << false << false << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(quint32, keysym);
        QFETCH(bool, in_field);
        QFETCH(bool, dot);
        QFETCH(bool, dash);
        // The two pointers have different types, so one is cast to the common base for the
        // conditional to compile.
        QWidget* focus = in_field ? static_cast<QWidget*>(field) : button;
        focus->setFocus();
        // Focus may arrive only after events are handled, and a key sent earlier would test the
        // wrong case.
        QVERIFY(QTest::qWaitFor([&] { return focus->hasFocus(); }));
        const QString text = key == Qt::Key_BracketLeft ? QStringLiteral("[") : QString();
        send_key(focus, true, key, keysym, text);
        QCOMPARE(keyboard->dot(), dot);
        QCOMPARE(keyboard->dash(), dash);
        // The keyboard's own levels changed with the key event; the rig's follow only once the
        // engine has run.
        rig->run(0.02);
        QCOMPARE(rig->dot, dot);
        QCOMPARE(rig->dash, dash);
        send_key(focus, false, key, keysym, text);
        // This also holds for rows where nothing was pressed: a release without a keyed press must
        // leave both paddles open.
        QVERIFY(!keyboard->dot() && !keyboard->dash());
        // A paddle key never reaches the field as text.
        if (!in_field || key == Qt::Key_Control)
            QCOMPARE(field->text(), QString());
    }

    void auto_repeat_is_ignored()
    {
        button->setFocus();
        send_key(button, true, Qt::Key_BracketLeft, 0x5b, QStringLiteral("["));
        // The window system repeats a held key as release-press pairs.
        send_key(button, false, Qt::Key_BracketLeft, 0x5b, QStringLiteral("["), true);
        // Had the repeated release counted, the dot would be open here although the key is still
        // held.
        QVERIFY(keyboard->dot());
        send_key(button, true, Qt::Key_BracketLeft, 0x5b, QStringLiteral("["), true);
        QVERIFY(keyboard->dot());
        rig->run(0.02);
        // One edge in all: the first press. A repeat taken as real would add a release and a
        // second press, making three.
        QCOMPARE(rig->edges.size(), std::size_t(1));
    }

    void focus_loss_opens_both_paddles()
    {
        button->setFocus();
        // One Control key and one bracket, so the test also shows that the two kinds of key can be
        // held together.
        send_key(button, true, Qt::Key_Control, 0xffe3);
        send_key(button, true, Qt::Key_BracketRight, 0x5d, QStringLiteral("]"));
        QVERIFY(keyboard->dot() && keyboard->dash());
        // No key release is sent at all. Once the window is inactive the releases go elsewhere,
        // and without this event a paddle would stay closed for good.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(window.get(), &deactivate);
        QVERIFY(!keyboard->dot() && !keyboard->dash());
        rig->run(0.02);
        QVERIFY(!rig->dot && !rig->dash);
    }

    void keyed_letter_decodes()
    {
        // The route is set before the first key, so that the decoder takes the whole letter.
        rig->engine.set_route(KeyingEngine::Route::Decoder);
        button->setFocus();
        send_key(button, true, Qt::Key_Control, 0xffe3); // dot
        rig->run(0.03);
        send_key(button, false, Qt::Key_Control, 0xffe3);
        rig->run(0.1);
        send_key(button, true, Qt::Key_Control, 0xffe4); // dash
        rig->run(0.03);
        send_key(button, false, Qt::Key_Control, 0xffe4);
        // The pause of 0.1 between the presses keeps dot and dash in one character; this longer
        // one of 0.6 lets the character end and be reported.
        rig->run(0.6);
        // The size is checked first because the next line reads element 0.
        QCOMPARE(rig->characters.size(), std::size_t(1));
        QCOMPARE(rig->characters[0].code, QStringLiteral(".-"));
    }

  private:
    // Members are destroyed in reverse order, so the window goes before the rig here too, even if
    // cleanup() has not run.
    std::unique_ptr<KeyingRig> rig;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    KeyboardPaddle* keyboard = nullptr;
};

QTEST_MAIN(KeyboardPaddleTest)
#include "keyboard_paddle_test.moc"
