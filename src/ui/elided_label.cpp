// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

// Keeps the whole text and shows a copy cut to fit, made afresh when the text or the size changes.
ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::set_full_text(const QString& text)
{
    whole = text;
    setToolTip(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A zero width lets the layout shrink the label below its text.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Cutting starts from the whole text, so a wider label regains its words.
    const int room = contentsRect().width();
    setText(fontMetrics().elidedText(whole, Qt::ElideRight, room));
}
