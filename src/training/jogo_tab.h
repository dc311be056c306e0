// SPDX-License-Identifier: GPL-3.0-or-later
// JogoTab ("jogo": game): the keying game tab.
#pragma once

#include "training/exercise_seams.h"
#include "training/heard_conditions.h"
#include "training/keying_game.h"
#include "wiring/tab_context.h"

#include <QString>
#include <QWidget>

class AudioOutput;
class CharacterSelectionPanel;
class CharacterStream;
class KeyingEngine;
class OperatorSettings;
class LanguageManager;
class ProgressStore;
class QDial;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class TrainingSettings;
class QTimer;

// The keying game tab: shows the item the game's rules (KeyingGame) ask,
// or hides it behind stars, plays it (in Morse on the keying engine's sample
// clock, or a spoken clip) without holding the window, and releases the
// input when it has been played; forwards the characters the decoder's keyer
// completes (reported by the keying engine), and shows the verdict and the
// score. It owns the rules, the selection panel and its timers.
//
// START and every question retire the question on: its sound is stopped,
// its late release ignored (the rules' generation number) and a pending next
// question cancelled. While a Koch lesson is on, the next one is
// offered when the rules say it is learnt.
class JogoTab : public QWidget {
    Q_OBJECT
  public:
    // training_settings: the exercises' shared settings (selections,
    // profiles, the Koch lesson); it outlives the tab.
    JogoTab(const TabContext& context, TrainingSettings& training_settings,
            QWidget* parent = nullptr, ExerciseSeams seams = {});
    ~JogoTab() override;

    // Where judged answers are kept; also seeds the weak-items draw with the
    // latest stored answers. Not owned; it outlives the tab.
    void set_progress_store(ProgressStore& store);
    // Moves on to the lesson after the current one (the offer's button).
    void accept_next_lesson();
    // The main window says when this tab is on show: the decoder's keyer runs then.
    void set_shown(bool shown);
    // A character the decoder's keyer completed (its code sequence).
    void take_character(const QString& code);

    void start_game();
    void next_question();
    // Judges what was keyed so far, if the input is open.
    void validate_answer();
    void update_stats();
    // The input release of the question with the given generation; ignored
    // when a newer question or game has started since.
    void release_input(int generation);

    void toggle_audio_mode(bool checked);
    void toggle_show_char(bool checked);
    void update_delay_label(int value);

    // The game's state: the question, the answer so far, the score. The
    // controls are found by their object names (see build_ui).
    const KeyingGame& rules() const { return game_rules; }

    // The number of the item's sound while it plays on the keying engine, 0
    // otherwise.
    quint32 sound_playing() const { return playing_sound; }

  private:
    void build_ui();
    QGroupBox* build_centre_box();
    QGroupBox* build_statistics_box();
    QLabel* add_stat_row(QGridLayout* grid, int row, const QString& caption);
    QGroupBox* build_mode_box();
    QGroupBox* build_delay_box();
    void stop_current_question();
    KeyingGame::Conditions conditions() const;
    void check_end_of_character();
    void show_verdict(const KeyingGame::Verdict& verdict);
    void present(const QString& item);
    void start_playback(const QString& item);
    bool clip_playing() const;
    // Opens the input once the spoken clip has ended.
    void check_clip_end();
    void play_success();
    void play_error();
    void on_lesson_changed(int lesson);

    const Platform& platform;
    KeyingEngine& keying;
    CharacterStream& characters;
    OperatorSettings& operator_settings;
    LanguageManager& lang;
    TrainingSettings& settings;

    QLabel* char_label = nullptr;
    QLabel* score_label = nullptr;
    QLabel* hit_label = nullptr;
    QLabel* error_label = nullptr;
    QLabel* percent_label = nullptr;
    QLabel* streak_label = nullptr;
    QLabel* total_label = nullptr;
    QLabel* result_label = nullptr;
    QPushButton* start_button = nullptr;
    CharacterSelectionPanel* panel = nullptr;
    QPushButton* audio_mode_btn = nullptr;
    QPushButton* show_char_btn = nullptr;
    QDial* delay_dial = nullptr;
    QLabel* delay_label = nullptr;
    QPushButton* save_button = nullptr;
    // Shown while the next Koch lesson is offered.
    QPushButton* next_lesson_button = nullptr;
    // The pause between a judgement and the next question.
    QTimer* next_question_timer = nullptr;

    // The conditions the latest item was played in.
    HeardConditions heard;
    // Looks every few milliseconds whether the spoken clip still plays.
    QTimer* clip_watch = nullptr;
    // The item's sound on the keying engine, and the question it belongs to.
    quint32 playing_sound = 0;
    int playing_generation = 0;
    KeyingGame game_rules;
};
