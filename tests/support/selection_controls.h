// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QList>

// A character selection panel's boxes, found by their object names as a test
// or a driver of the real program sees them: each group (letters, numbers,
// specials, commons) with its select-all box and its items in their order.
struct SelectionControls {
    explicit SelectionControls(const QWidget& panel)
        : letters_all(select_all(panel, "letters")), numbers_all(select_all(panel, "numbers")),
          specials_all(select_all(panel, "specials")), commons_all(select_all(panel, "commons")),
          letter_checkboxes(items(panel, "letters")), number_checkboxes(items(panel, "numbers")),
          special_checkboxes(items(panel, "specials")), commons_checkboxes(items(panel, "commons")),
          lesson_combo(find_named<QComboBox>(panel, "kochLesson")),
          adaptive_check(find_named<QCheckBox>(panel, "focusWeak"))
    {
    }

    QCheckBox* letters_all;
    QCheckBox* numbers_all;
    QCheckBox* specials_all;
    QCheckBox* commons_all;
    QList<QCheckBox*> letter_checkboxes;
    QList<QCheckBox*> number_checkboxes;
    QList<QCheckBox*> special_checkboxes;
    QList<QCheckBox*> commons_checkboxes;
    QComboBox* lesson_combo;
    QCheckBox* adaptive_check;

  private:
    static QCheckBox* select_all(const QWidget& panel, const char* group)
    {
        return find_named<QCheckBox>(*find_named<QGroupBox>(panel, group), "selectAll");
    }

    static QList<QCheckBox*> items(const QWidget& panel, const char* group)
    {
        QList<QCheckBox*> boxes = find_named<QGroupBox>(panel, group)->findChildren<QCheckBox*>();
        boxes.removeIf([](const QCheckBox* box) { return box->objectName() == "selectAll"; });
        return boxes;
    }
};
