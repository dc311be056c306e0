// SPDX-License-Identifier: GPL-3.0-or-later
#include "rendered_contrast.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextEdit>

#include <cmath>

namespace rendered_contrast {

namespace {

// Measures text contrast in two separate steps. text_spots walks a window's widgets, asks
// own_texts for each one's strings and rectangles, and maps what is visible into window
// coordinates. read then takes an image and one such rectangle, counts its colours and compares
// them through ratio, which rests on luminance and this sRGB linearisation. Nothing is kept
// between calls, so the image and the spots must come from the same window in the same layout.
double channel(int value)
{
    const double v = value / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& colour)
{
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

// Rounded corners and borders show what lies behind a widget: the part that
// only its text can cover is kept.
constexpr int CORNER_PX = 6;

// A button named ok that reads Save becomes: QPushButton#ok "Save". Line breaks turn into spaces
// so that each report stays on one line.
QString describe(const QWidget* widget, const QString& text)
{
    QString what = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        what += QLatin1Char('#') + widget->objectName();
    return what + QStringLiteral(" \"") +
           text.left(40).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"');
}

// The option is filled by hand because the box's own initStyleOption is protected. The style
// places the title from these fields, so they have to match what the box paints with.
QRect group_title_area(const QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                        box);
}

// Leaves out the indicator, whose tick and frame could otherwise be read as the text's colour.
QRect check_box_text_area(const QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
}

QRect combo_text_area(const QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = combo->currentText();
    option.editable = combo->isEditable();
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                          QStyle::SC_ComboBoxEditField, combo);
}

// The text a widget shows and where, in its own coordinates; no text, no spot.
QList<std::pair<QString, QRect>> own_texts(QWidget* widget)
{
    // A button of 100x30 leaves 88x28 here, clear of its rounded ends.
    const QRect inner = widget->rect().adjusted(CORNER_PX, 1, -CORNER_PX, -1);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return {{label->text(), label->contentsRect()}};
    // Must come before QAbstractButton, which QCheckBox derives from; otherwise the indicator
    // would fall inside the area.
    if (auto* check = qobject_cast<QCheckBox*>(widget))
        return {{check->text(), check_box_text_area(check)}};
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return {{button->text(), inner}};
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return {{box->title(), group_title_area(box)}};
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return {{combo->currentText(), combo_text_area(combo)}};
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return {{line->text().isEmpty() ? line->placeholderText() : line->text(), inner}};
    // The viewport's geometry is already in the edit's coordinates and leaves out frame and scroll
    // bars.
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return {{edit->toPlainText(), edit->viewport()->geometry()}};
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return {{edit->toPlainText(), edit->viewport()->geometry()}};
    // One entry per tab, or an empty list for a widget of no known kind.
    QList<std::pair<QString, QRect>> tabs;
    if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < bar->count(); ++i)
            tabs.append({bar->tabText(i), bar->tabRect(i).adjusted(2, 2, -2, -2)});
    }
    return tabs;
}

} // namespace

double ratio(const QColor& a, const QColor& b)
{
    // Ordering the two makes the result independent of the arguments' order: white and black give
    // 1.05 / 0.05 = 21 either way.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Reading read(const QImage& image, const QRect& area)
{
    // Clipping keeps pixel() within the image. An area wholly outside it runs no loop and returns
    // an invalid background with ratio 1.
    const QRect inside = area & image.rect();
    QHash<QRgb, int> counts;
    // Alpha is forced to opaque so that pixels differing only in it count as one colour.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    Reading reading;
    int most = 0;
    // On a tie the first colour in the hash's order wins, and that order is not defined.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            reading.background = QColor(it.key());
        }
    }
    // An area of one colour keeps this value and ratio 1. With 100 white, 5 grey and 20 black
    // pixels, white is the background and black, at 21, beats the grey of smoothed edges.
    reading.text = reading.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double r = ratio(QColor(it.key()), reading.background);
        if (r > reading.ratio) {
            reading.ratio = r;
            reading.text = QColor(it.key());
        }
    }
    return reading;
}

QList<TextSpot> text_spots(QWidget* window)
{
    QList<TextSpot> spots;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren returns descendants only, so the window itself is added.
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        // Boxes open over the window are windows of their own, read apart.
        if (!widget->isVisible() || widget->window() != window)
            continue;
        // Empty for a widget scrolled out of view, whose texts then fail the size test below.
        const QRect visible = widget->visibleRegion().boundingRect();
        for (const auto& [text, area] : own_texts(widget)) {
            // Slivers under 4 pixels either way are dropped, as too little of the text would be
            // left to read.
            const QRect shown = area & visible;
            if (text.trimmed().isEmpty() || shown.height() < 4 || shown.width() < 4)
                continue;
            spots.append({describe(widget, text),
                          QRect(widget->mapTo(window, shown.topLeft()), shown.size())});
        }
    }
    return spots;
}

} // namespace rendered_contrast
