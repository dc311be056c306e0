// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "training/item_draw.h"
#include "training/lesson_progress.h"
#include "training/recent_results.h"

#include <QString>
#include <QStringList>

#include <optional>

class Clock;
class ProgressStore;

// The keying game's rules, with no widget: which item is asked, when its
// input opens, how the characters keyed build the answer, the judgement, the
// score, what is kept of each answer and how far a Koch lesson has come. The
// game tab shows what this decides and plays the sounds.
//
// Every question has a generation number. A playback's input release belongs
// to the question that started it: a newer question or game (retire) makes a
// late release be ignored.
//
// Every judged answer goes to the progress store it is given (none: nothing
// is kept), feeds the weak-items draw and, while a Koch lesson is on, the
// lesson's progress.
class KeyingGame {
  public:
    // The latest items the plain draw avoids.
    static constexpr int RECENT_LIMIT = 5;
    // Enough stored answers to fill every item's recent results.
    static constexpr int SEED_ANSWERS = 2000;

    struct Score {
        int total = 0; // questions asked
        int hits = 0;
        int errors = 0;
        int streak = 0; // hits in a row
        int points = 0;
    };

    // What the answer is judged and kept with, read when it is judged.
    struct Conditions {
        int wpm = 0;
        int lesson = 0; // the Koch lesson on (KochCourse::OFF: none)
        // The listening conditions the item was heard in: their preset's
        // key, and the SNR when there was noise.
        QString heard_in = QStringLiteral("clean");
        std::optional<double> snr_db;
    };

    struct Verdict {
        QString answer; // as judged: upper case
        bool correct = false;
        // The lesson on is learnt and is not the last: the next may be offered.
        bool next_lesson_due = false;
    };

    // monotonic: times the response from the input's opening; wall: stamps
    // the answers kept; random_index: the draw's source.
    KeyingGame(const Clock& monotonic, const Clock& wall, ItemDraw::RandomIndex random_index);

    // Where judged answers are kept; also seeds the weak-items draw with the
    // latest stored answers. Not owned; it outlives the game.
    void set_progress_store(ProgressStore& store);

    // START: whatever the question on had started is retired, the game runs
    // and the score, the answer and the recent items are cleared.
    void start();
    // From now on a release of the question on is ignored.
    void retire();
    // The next question, drawn from selected (not empty): weak items first
    // when adaptive, otherwise avoiding the recent ones. Characters keyed
    // before it are not its answer; the input stays closed until released.
    QString pose(const QStringList& selected, bool adaptive);
    // The input release of the question with the given generation: false
    // (and nothing done) when a newer question or game has started since.
    bool open_input(int generation);
    // A character the keyer completed (its code sequence). Only the last one
    // not yet taken counts: one keyed while the item plays is taken once the
    // input opens. Judged once the answer is as long as the item.
    std::optional<Verdict> take_character(const QString& code, const Conditions& conditions);
    // Takes the character waiting, if the input is open.
    std::optional<Verdict> take_pending(const Conditions& conditions);
    // Judges the answer so far, if the input is open.
    std::optional<Verdict> judge(const Conditions& conditions);
    // Another lesson began: its progress starts from nothing.
    void restart_lesson();

    bool running() const { return game_running; }
    bool waiting_input() const { return input_open; }
    bool has_pending() const { return pending_code.has_value(); }
    int generation() const { return question_generation; }
    const std::optional<QString>& current_item() const { return current; }
    const QStringList& recent_items() const { return recent; }
    const QString& answer_so_far() const { return answer; }
    const Score& score() const { return counts; }

    // hits / (hits + errors) x 100 with one decimal, a tie going to the even
    // digit, then "%"; "0%" while nothing has been judged.
    static QString percent_text(int hits, int errors);

  private:
    void keep(const QString& item, const QString& judged, bool correct,
              const Conditions& conditions, Verdict& verdict);

    const Clock& monotonic;
    const Clock& wall;
    ItemDraw::RandomIndex random_index;
    ProgressStore* progress = nullptr;

    bool game_running = false;
    std::optional<QString> current;
    QStringList recent;
    QString answer;
    std::optional<QString> pending_code;
    bool input_open = false;
    // When the current question's input opened (monotonic clock).
    std::optional<double> release_time;
    int question_generation = 0;
    Score counts;
    RecentResults recent_results;
    LessonProgress lesson_progress;
};
