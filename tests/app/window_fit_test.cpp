// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a small screen, in a real X server (Xvfb, started at the
// size in KESTRUN_SCREEN by window_fit_test.sh): it opens within the screen,
// and on every tab each control and the status bar's fields lie whole inside
// both the window and the screen. Controls in a scrolled column are only
// asked to have their scroll area on the screen.
#include "app/main_window.h"
#include "support/keying_rig.h"
#include "support/window_parts.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace {

bool in_scrolled_column(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(up))
            return area->viewport()->isAncestorOf(widget);
    }
    return false;
}

bool is_control(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QLabel*>(widget);
}

// The part of a widget that its parents leave visible, in global coordinates.
QRect visible_part(const QWidget* widget)
{
    QRect seen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        seen &= QRect(up->mapToGlobal(QPoint(0, 0)), up->size());
    return seen;
}

QString describe(const QWidget* widget)
{
    const QRect at(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QStringLiteral("%1 '%2' at %3,%4 %5x%6")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(at.x())
        .arg(at.y())
        .arg(at.width())
        .arg(at.height());
}

// Every shown control under root that is cut by its parents or the screen.
QStringList cut_controls(const QWidget* root, const QRect& screen)
{
    QStringList cut;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !is_control(widget) || in_scrolled_column(widget))
            continue;
        const QRect whole(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        if (whole.isEmpty())
            continue;
        if (visible_part(widget) != whole || !screen.contains(whole))
            cut << describe(widget);
    }
    return cut;
}

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT
    KeyingRig rig;
    ManualClock wall{1.8e9};

  private slots:
    void init() { QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel")).clear(); }

    void every_tab_fits_the_screen()
    {
        const QByteArray wanted = qgetenv("KESTRUN_SCREEN");
        if (wanted.isEmpty())
            QSKIP("run by window_fit_test.sh, under Xvfb at a given screen size");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()),
                 QString::fromLatin1(wanted));

        MainWindow window(Platform{rig.paddle, rig.audio, rig.clock, wall}, true, nullptr,
                          &rig.station);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(screen.contains(window.frameGeometry()));
        const WindowParts parts(window);
        QStringList cut;
        for (int index = 0; index < parts.tabs()->count(); ++index) {
            parts.tabs()->setCurrentIndex(index);
            QTest::qWait(100);
            const QStringList here = cut_controls(parts.tabs()->currentWidget(), screen);
            for (const QString& control : here)
                cut << parts.tabs()->tabText(index) + QStringLiteral(": ") + control;
            const QString shot = qEnvironmentVariable("KESTRUN_SHOTS");
            if (!shot.isEmpty())
                window.grab().save(QStringLiteral("%1/tab%2.png").arg(shot).arg(index));
        }
        cut << cut_controls(window.statusBar(), screen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // The status bar's fields in particular: paddle, audio, DOT, DASH,
        // language and About.
        for (const QWidget* field :
             {static_cast<QWidget*>(parts.hid_label()), static_cast<QWidget*>(parts.audio_label()),
              static_cast<QWidget*>(parts.dot_label()), static_cast<QWidget*>(parts.dash_label()),
              static_cast<QWidget*>(parts.language_combo()),
              static_cast<QWidget*>(parts.about_button())})
            QVERIFY2(field->isVisible() &&
                         screen.contains(QRect(field->mapToGlobal(QPoint(0, 0)), field->size())),
                     qPrintable(describe(field)));
    }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
