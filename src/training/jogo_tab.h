// SPDX-License-Identifier: GPL-3.0-or-later
// JogoTab ("jogo": game): the keying game tab.
#pragma once

#include "common/tab_context.h"
#include "training/exercise_seams.h"
#include "training/lesson_progress.h"
#include "training/playback_threads.h"
#include "training/recent_results.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AudioOutput;
class CharacterSelectionPanel;
class KeyingEngine;
class LanguageManager;
class ProgressStore;
class QDial;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSettings;
class QTimer;
class Sleeper;
struct PlaybackSettings;

// The keying game: asks an item drawn from its own selection, shows it or
// hides it behind stars, plays it (Morse or a spoken clip) on a playback
// thread, then takes the characters the decoder's keyer completes (reported
// by the keying engine) as the answer and judges it when it is as long as the
// item. It owns the selection panel, the counters,
// its timers and its playback threads.
//
// Every question has a generation number. A playback's input release and the
// scheduled next question belong to the question that started them: START
// retires the current question, so a late release is ignored, a running
// playback is stopped and a pending next question is cancelled.
//
// Every judged answer goes to the progress store it is given (none: nothing
// is kept), feeds the weak-items draw, and, while a Koch lesson is on, the
// lesson's progress: at 90 % of the last 100 answers the next lesson is offered.
class JogoTab : public QWidget {
    Q_OBJECT
  public:
    static constexpr int RECENT_LIMIT = 5;

    // training_settings: the exercises' store (selections, profiles, Koch
    // lesson); it outlives the tab.
    JogoTab(const TabContext& context, QSettings& training_settings, QWidget* parent = nullptr,
            ExerciseSeams seams = {});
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
    void reset_stats();
    void next_question();
    void check_end_of_character();
    void validate_answer();
    void update_stats();
    // The input release of the question with the given generation; ignored
    // when a newer question or game has started since.
    void release_input(int generation);

    void toggle_audio_mode(bool checked);
    void toggle_show_char(bool checked);
    void update_delay_label(int value);

    // hits / (hits + errors) x 100 with one decimal, a tie going to the even
    // digit, then "%"; "0%" while nothing has been judged.
    static QString percent_text(int hits, int errors);

    const Platform& platform;
    KeyingEngine& keying;
    LanguageManager& lang;
    QSettings& settings;

    std::optional<QString> current_char;
    QStringList last_chars;
    bool game_running = false;
    QString user_input_text;
    // The last character completed and not yet taken as an answer: one keyed
    // while the item still plays counts once the input opens.
    std::optional<QString> pending_code;
    bool waiting_input = false;
    int stats_total = 0;
    int stats_hits = 0;
    int stats_errors = 0;
    int stats_streak = 0;
    int stats_score = 0;
    // Raised by every question and every START.
    int question_generation = 0;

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

    PlaybackThreads playbacks;
    RecentResults recent_results;
    LessonProgress lesson_progress;

  private:
    void build_ui();
    QGroupBox* build_centre_box();
    QGroupBox* build_statistics_box();
    QLabel* add_stat_row(QGridLayout* grid, int row, const QString& caption);
    QGroupBox* build_mode_box();
    QGroupBox* build_delay_box();
    void retire_current_question();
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
    QString draw_item(const QStringList& selected) const;
    void record_answer(const QString& item, const QString& answer, bool correct);
    void on_lesson_changed(int lesson);

    ProgressStore* progress = nullptr;
    // When the current question's input opened (monotonic clock).
    std::optional<double> release_time;
    ExerciseSeams seams;
};
