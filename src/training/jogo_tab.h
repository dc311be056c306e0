// SPDX-License-Identifier: GPL-3.0-or-later
// JogoTab ("jogo": game): the keying game tab.
#pragma once

#include "training/exercise_seams.h"
#include "training/keying_game.h"
#include "training/playback_threads.h"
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
class Sleeper;
struct PlaybackSettings;

// The keying game tab: shows the item the game's rules (KeyingGame) ask,
// or hides it behind stars, plays it (Morse or a spoken clip) on a playback
// thread and releases the input when it has been played, forwards the
// characters the decoder's keyer completes (reported by the keying engine),
// and shows the verdict and the score. It owns the rules, the selection
// panel, its timers and its playback threads.
//
// START and every question retire the question on: its running playback is
// stopped, its late release ignored (the rules' generation number) and a
// pending next question cancelled. While a Koch lesson is on, the next one is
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

    // The playback threads of the questions asked.
    const PlaybackThreads& playbacks() const { return playback_threads; }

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
    // The two playback bodies, run on a playback thread: static, so they can
    // touch no widget and no field, only what start_playback handed them.
    static void play_morse_item(const QString& item, const PlaybackSettings& playback,
                                AudioOutput& audio, Sleeper& sleeper);
    static void play_recorded_item(const QString& item, const QString& folder, AudioOutput& audio,
                                   Sleeper& sleeper);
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

    PlaybackThreads playback_threads;
    KeyingGame game_rules;
};
