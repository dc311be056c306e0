// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/widget_lookup.h"
#include "training/character_selection_panel.h"

#include <QLabel>
#include <QPushButton>

// The listening trainer's controls, found by their object names as a test or
// a driver of the real program sees them; the tab keeps its fields to itself.
struct TrainerControls {
    explicit TrainerControls(const QWidget& tab)
        : panel(find_only<CharacterSelectionPanel>(tab)),
          char_label(find_named<QLabel>(tab, "bigChar")),
          status_label(find_named<QLabel>(tab, "trainerStatus")),
          save_button(find_named<QPushButton>(tab, "trainerSaveProfile")),
          replay_button(find_named<QPushButton>(tab, "trainerReplay")),
          new_button(find_named<QPushButton>(tab, "trainerNew")),
          show_button(find_named<QPushButton>(tab, "trainerShow"))
    {
    }

    CharacterSelectionPanel* panel;
    QLabel* char_label;
    QLabel* status_label;
    QPushButton* save_button;
    QPushButton* replay_button;
    QPushButton* new_button;
    QPushButton* show_button;
};
