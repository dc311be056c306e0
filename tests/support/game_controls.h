// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/widget_lookup.h"
#include "training/character_selection_panel.h"
#include "training/jogo_tab.h"

#include <QDial>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// The keying game tab's controls, found by their object names as a test or a
// driver of the real program sees them; the tab keeps its fields to itself.
struct GameControls {
    // Does every lookup at construction, so the tab must have made its widgets and timers by then.
    // The pointers are borrowed from the tab and end with it; build a new set for another tab.
    explicit GameControls(const QWidget& tab)
        : char_label(find_named<QLabel>(tab, "bigChar")),
          score_label(find_named<QLabel>(tab, "gameScore")),
          hit_label(find_named<QLabel>(tab, "gameHits")),
          error_label(find_named<QLabel>(tab, "gameErrors")),
          percent_label(find_named<QLabel>(tab, "gamePercent")),
          streak_label(find_named<QLabel>(tab, "gameStreak")),
          total_label(find_named<QLabel>(tab, "gameTotal")),
          result_label(find_named<QLabel>(tab, "gameResult")),
          start_button(find_named<QPushButton>(tab, "gameStart")),
          panel(find_only<CharacterSelectionPanel>(tab)),
          audio_mode_btn(find_named<QPushButton>(tab, "gameSpoken")),
          show_char_btn(find_named<QPushButton>(tab, "gameShowItem")),
          delay_dial(find_named<QDial>(tab, "gameDelay")),
          delay_label(find_named<QLabel>(tab, "gameDelayText")),
          save_button(find_named<QPushButton>(tab, "gameSaveProfile")),
          next_lesson_button(find_named<QPushButton>(tab, "nextLesson")),
          next_question_timer(find_named<QTimer>(tab, "gameNextQuestion")),
          clip_watch(find_named<QTimer>(tab, "gameClipWatch"))
    {
    }

    QLabel* char_label;
    QLabel* score_label;
    QLabel* hit_label;
    QLabel* error_label;
    QLabel* percent_label;
    QLabel* streak_label;
    QLabel* total_label;
    QLabel* result_label;
    QPushButton* start_button;
    // Looked up by its class with no object name, so a second such panel inside the tab would make
    // the lookup ambiguous.
    CharacterSelectionPanel* panel;
    QPushButton* audio_mode_btn;
    QPushButton* show_char_btn;
    // setValue() clamps to the dial's range and emits valueChanged only when the value differs, so
    // setting the current value again triggers nothing.
    QDial* delay_dial;
    QLabel* delay_label;
    QPushButton* save_button;
    QPushButton* next_lesson_button;
    // Fires only while the event loop runs; isActive() tells a test whether it is pending without
    // waiting for it.
    QTimer* next_question_timer;
    QTimer* clip_watch;
};
