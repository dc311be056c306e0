// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

class QImage;
class QWidget;

// Reads how well text stands out on screen from the pixels a window rendered:
// where each text sits, what is behind it and what its strokes look like.
namespace rendered_contrast {

// The WCAG contrast ratio of two colours, from 1 (same) to 21 (black on white).
double ratio(const QColor& a, const QColor& b);

struct Reading {
    QColor background; // the colour filling most of the text's area
    QColor text;       // the pixel that stands out most from it
    double ratio = 1;
};

// The colour covering most of the area is taken as what is behind the text;
// the pixel furthest from it, as the text's own colour where a stroke covers
// a whole pixel.
Reading read(const QImage& image, const QRect& area);

struct TextSpot {
    QString what; // class, object name and text, to say which one failed
    QRect area;   // where its text is drawn, in the coordinates of the window
};

// Every text that the visible widgets of a window show: labels, buttons and
// check boxes, group box titles, tabs, combo boxes, line edits (their
// placeholder when empty) and text views that hold text.
QList<TextSpot> text_spots(QWidget* window);

} // namespace rendered_contrast
