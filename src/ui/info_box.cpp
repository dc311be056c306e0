// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info_box.h"

#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {
// The part of the screen's height the text may take; the rest is left for the
// title bar, the margins and the OK button.
constexpr double TEXT_SHARE_OF_SCREEN = 0.6;
// Keeps the longest line clear of the scroll bar.
constexpr int GAP_BEFORE_SCROLL_BAR_PX = 12;

// Puts the box's text in a scrolling view when it is taller than the screen
// allows. The label itself moves into the view, so the box's text, and what
// can be selected in it, stay as they are.
void fit_text_to_screen(QMessageBox* box, const QWidget* parent)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QScreen* screen = parent ? parent->screen() : box->screen();
    if (!label || !screen || !box->layout())
        return;
    label->ensurePolished();
    const QSize text = label->sizeHint();
    const int tallest =
        static_cast<int>(screen->availableGeometry().height() * TEXT_SHARE_OF_SCREEN);
    if (text.height() <= tallest)
        return;
    auto* view = new QScrollArea;
    view->setObjectName(QStringLiteral("infoBoxScroll"));
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    delete box->layout()->replaceWidget(label, view);
    view->setWidget(label);
    // Transparent (the view would fill them from the desktop's palette), so
    // the box's own background shows behind the text.
    view->viewport()->setAutoFillBackground(false);
    label->setAutoFillBackground(false);
    view->setWidgetResizable(true);
    view->setFixedSize(text.width() + GAP_BEFORE_SCROLL_BAR_PX +
                           view->verticalScrollBar()->sizeHint().width(),
                       tallest);
}
} // namespace

void InfoBox::show(QWidget* parent, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("infoBox"));
    fit_text_to_screen(box, parent);
    box->open();
}
