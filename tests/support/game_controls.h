// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "training/character_selection_panel.h"
#include "training/jogo_tab.h"

#include <QDial>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// The keying game tab's controls, found by their object names as a test or a
// driver of the real program sees them; the tab keeps its fields to itself.
struct GameControls {
    explicit GameControls(const QWidget& tab)
        : char_label(find<QLabel>(tab, "bigChar")), score_label(find<QLabel>(tab, "gameScore")),
          hit_label(find<QLabel>(tab, "gameHits")), error_label(find<QLabel>(tab, "gameErrors")),
          percent_label(find<QLabel>(tab, "gamePercent")),
          streak_label(find<QLabel>(tab, "gameStreak")),
          total_label(find<QLabel>(tab, "gameTotal")),
          result_label(find<QLabel>(tab, "gameResult")),
          start_button(find<QPushButton>(tab, "gameStart")),
          panel(tab.findChild<CharacterSelectionPanel*>()),
          audio_mode_btn(find<QPushButton>(tab, "gameSpoken")),
          show_char_btn(find<QPushButton>(tab, "gameShowItem")),
          delay_dial(find<QDial>(tab, "gameDelay")),
          delay_label(find<QLabel>(tab, "gameDelayText")),
          save_button(find<QPushButton>(tab, "gameSaveProfile")),
          next_lesson_button(find<QPushButton>(tab, "nextLesson")),
          next_question_timer(find<QTimer>(tab, "gameNextQuestion"))
    {
    }

    template <typename T> static T* find(const QWidget& tab, const char* name)
    {
        return tab.findChild<T*>(QLatin1String(name));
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
    CharacterSelectionPanel* panel;
    QPushButton* audio_mode_btn;
    QPushButton* show_char_btn;
    QDial* delay_dial;
    QLabel* delay_label;
    QPushButton* save_button;
    QPushButton* next_lesson_button;
    QTimer* next_question_timer;
};
