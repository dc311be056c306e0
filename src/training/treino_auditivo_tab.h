// SPDX-License-Identifier: GPL-3.0-or-later
// TreinoAuditivoTab ("treino auditivo": listening training): the listening trainer tab.
#pragma once

#include "training/exercise_seams.h"
#include "training/heard_conditions.h"
#include "training/paddle_gestures.h"
#include "training/recent_results.h"
#include "wiring/tab_context.h"

#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

class CharacterSelectionPanel;
class KeyingEngine;
class OperatorSettings;
class LanguageManager;
class ProgressStore;
class QLabel;
class QPushButton;
class TrainingSettings;

// The listening trainer: plays an item drawn from its own selection in Morse
// and hides it; the paddle replays it (dot), moves on (dash) or reveals and
// speaks it (both together). It owns the selection
// panel and the gesture state; the paddle edges, with the exact time each was
// read, and the timing and tone come from the keying engine, which runs no
// keyer while this tab is on show. An item plays on the engine's sample clock
// while the window goes on; a gesture or button made while it plays takes
// effect, in order, once it has ended.
//
// The trainer cannot hear the operator's answer, so each item counts once, as
// the operator judged it: revealed, it was missed (no answer keyed); left for
// a new item without a reveal, it was recognised. Both go to the progress
// store it is given and feed the weak-items draw.
class TreinoAuditivoTab : public QWidget {
    Q_OBJECT
  public:
    // training_settings: the exercises' shared settings (selections,
    // profiles, the Koch lesson); it outlives the tab.
    TreinoAuditivoTab(const TabContext& context, TrainingSettings& training_settings,
                      QWidget* parent = nullptr, ExerciseSeams seams = {});
    ~TreinoAuditivoTab() override;

    // Where the answers are kept; also seeds the weak-items draw. Not owned.
    void set_progress_store(ProgressStore& store);

    // The main window says when this tab is on show: gestures count only then.
    void set_shown(bool shown);

    // The paddle levels (0 or 1) as they changed at `time` (steady clock), or now.
    void update_input(int dot, int dash, double time);
    void update_input(int dot, int dash);
    // What the paddle has done so far on this tab.
    PaddleGestures& gestures() { return paddle_gestures; }

    void new_character();
    void replay_current();
    void show_answer();

    // The number of the item's sound while it plays on the keying engine, 0
    // otherwise.
    quint32 sound_playing() const { return playing_sound; }

  private:
    void build_ui();
    QWidget* build_training_box();
    void add_panel_buttons();
    void schedule(int ms, std::function<void()> action);
    void play(const QString& item);
    // While an item plays, keeps action for its end and says so.
    bool wait_for_playback(std::function<void()> action);
    void playback_ended(double time);
    void record_answer(bool correct);

    const Platform& platform;
    KeyingEngine& keying;
    OperatorSettings& operator_settings;
    LanguageManager& lang;
    TrainingSettings& settings;

    std::optional<QString> current_char;
    std::optional<QString> last_char;
    // Whether the current item's answer has been recorded (it was revealed).
    bool answer_recorded = false;
    RecentResults recent_results;

    CharacterSelectionPanel* panel = nullptr;
    QLabel* char_label = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* replay_button = nullptr;
    QPushButton* new_button = nullptr;
    QPushButton* show_button = nullptr;

    PaddleGestures paddle_gestures;
    ProgressStore* progress = nullptr;
    // The conditions the latest item was played in.
    HeardConditions heard;
    // When the current item's latest playback ended (monotonic clock).
    std::optional<double> played_at;
    quint32 playing_sound = 0;
    // What was asked while the item played, oldest first.
    std::deque<std::function<void()>> waiting_actions;
    ExerciseSeams seams;
    bool shown = false;
};
