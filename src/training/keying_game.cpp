// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/keying_game.h"

#include "common/clock.h"
#include "progress/progress_store.h"
#include "training/koch_course.h"
#include "training/training_morse.h"

#include <QDateTime>

#include <charconv>
#include <cmath>

// Takes a question from draw to judgement, driven wholly by its caller's calls. pose draws an item
// and closes the input, open_input opens it, and characters then pass through one waiting slot
// into the answer until judge closes the input and keep stores the result. The open flag guards
// both taking and judging, so a question is judged once at most. Both clocks are held by reference
// and must outlive the game.
KeyingGame::KeyingGame(const Clock& monotonic_clock, const Clock& wall_clock,
                       ItemDraw::RandomIndex random)
    : monotonic(monotonic_clock), wall(wall_clock), random_index(std::move(random))
{
}

void KeyingGame::set_progress_store(ProgressStore& store)
{
    progress = &store;
    // Each call adds the stored answers to the recent results again. Lesson progress is not seeded
    // from them.
    for (const AnswerRecord& stored : store.latest(ProgressStore::GAME, SEED_ANSWERS))
        recent_results.add(stored.item, stored.correct);
}

void KeyingGame::start()
{
    // Recent results and lesson progress are left alone, so they carry over from game to game.
    retire();
    game_running = true;
    counts = Score{};
    answer.clear();
    input_open = false;
    recent.clear();
}

void KeyingGame::retire()
{
    // Only equality matters, not the step: START and its first question raise the number by two.
    ++question_generation;
}

QString KeyingGame::pose(const QStringList& selected, bool adaptive)
{
    retire();
    QString item =
        adaptive ? ItemDraw::draw_weighted(selected, recent_results.error_rates(), random_index)
                 : ItemDraw::draw(selected, recent, random_index);
    // Remembered after a weighted draw too, so the plain draw knows the latest items when adaptive
    // is switched off.
    current = item;
    recent << item;
    if (recent.size() > RECENT_LIMIT)
        recent.removeFirst();

    pending_code.reset();
    answer.clear();
    input_open = false;
    release_time.reset();
    ++counts.total;
    return item;
}

bool KeyingGame::open_input(int generation)
{
    if (generation != question_generation)
        return false;
    input_open = true;
    release_time = monotonic.now();
    return true;
}

std::optional<KeyingGame::Verdict> KeyingGame::take_character(const QString& code,
                                                              const Conditions& conditions)
{
    pending_code = code;
    return take_pending(conditions);
}

std::optional<KeyingGame::Verdict> KeyingGame::take_pending(const Conditions& conditions)
{
    // Returns before the slot is emptied, so a character keyed too early keeps waiting.
    if (!game_running || !input_open || !pending_code)
        return std::nullopt;
    const QString code = *pending_code;
    pending_code.reset();
    if (code.isEmpty())
        return std::nullopt;
    const auto character = training_morse::character_for(code);
    if (!character)
        return std::nullopt; // not a code of the training table: dropped, input stays open
    answer += *character;
    // For the item "73", "7" leaves one to go and the next character brings the judgement.
    if (current && answer.size() >= current->size())
        return judge(conditions);
    return std::nullopt;
}

std::optional<KeyingGame::Verdict> KeyingGame::judge(const Conditions& conditions)
{
    if (!input_open)
        return std::nullopt;
    input_open = false;
    Verdict verdict;
    verdict.answer = answer.toUpper();
    // Compared in upper case on both sides; without an item the answer is wrong.
    verdict.correct = current && current->toUpper() == verdict.answer;
    if (current)
        keep(*current, verdict.answer, verdict.correct, conditions, verdict);
    if (verdict.correct) {
        ++counts.hits;
        ++counts.streak;
        ++counts.points;
    } else {
        ++counts.errors;
        counts.streak = 0;
    }
    return verdict;
}

// The answer's last element is taken to end when the keying engine's news of
// its character reaches the window's thread, a few milliseconds after the
// keyer completed it.
void KeyingGame::keep(const QString& item, const QString& judged, bool correct,
                      const Conditions& conditions, Verdict& verdict)
{
    // Done before the store is looked at, so the weak-items draw learns even when nothing is kept.
    recent_results.add(item, correct);
    if (progress) {
        AnswerRecord record;
        record.at =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(wall.now() * 1000.0), Qt::UTC);
        record.exercise = ProgressStore::GAME;
        record.item = item;
        record.answer = judged;
        record.correct = correct;
        // An input opened at 12.0 s and judged at 13.25 s gives 1250 ms.
        if (release_time)
            record.response_ms =
                static_cast<int>(std::lround((monotonic.now() - *release_time) * 1000));
        record.wpm = conditions.wpm;
        record.condition = conditions.heard_in;
        record.snr_db = conditions.snr_db;
        progress->record(record);
    }
    if (conditions.lesson == KochCourse::OFF)
        return;
    lesson_progress.record(correct);
    // Passing lesson 39 offers 40; passing 40 offers nothing.
    verdict.next_lesson_due =
        lesson_progress.passed() && conditions.lesson < KochCourse::LAST_LESSON;
}

void KeyingGame::restart_lesson()
{
    lesson_progress.reset();
}

QString KeyingGame::percent_text(int hits, int errors)
{
    const int judged = hits + errors;
    if (judged <= 0)
        return QStringLiteral("0%");
    const double percent = static_cast<double>(hits) / judged * 100;
    // QString::number rounds a tie away from zero (6.25 -> "6.3"); to_chars
    // rounds the exact binary value, a tie to even, and ignores the locale.
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, percent, std::chars_format::fixed, 1);
    // to_chars writes no terminating null, so the length comes from its end pointer.
    return QString::fromLatin1(digits, static_cast<int>(end.ptr - digits)) + QStringLiteral("%");
}
