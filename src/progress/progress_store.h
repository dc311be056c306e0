// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progress/answer_record.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// Where the exercises' answers are kept across runs. Built once at start-up
// and handed to the tabs; no tab opens a store of its own. A store that cannot
// be used (damaged, unwritable, from a newer program) says so through
// available() and the failure callback, and then takes nothing and gives
// nothing: the program runs on without statistics. One answer the store will
// not take (an exercise it does not know, a time it cannot keep) is skipped
// and told through the refusal callback; the store stays on for the others.
//
// What every store takes and refuses, and how it answers, is one contract
// (tests/progress/progress_store_contract_test.cpp runs it against each).
class ProgressStore {
  public:
    static inline const QString GAME = QStringLiteral("game");
    static inline const QString TRAINER = QStringLiteral("trainer");
    // The condition of answers heard with nothing on the band but the tone,
    // and of every answer kept before conditions were.
    static inline const QString CLEAN = QStringLiteral("clean");

    virtual ~ProgressStore() = default;

    virtual bool available() const = 0;
    // Keeps one answer. Small and quick: it runs on the GUI thread. Taken:
    // every text (empty ones as empty texts, but an empty condition as
    // CLEAN), no response time, no SNR, a time in the years 1 to 9999.
    // Refused: an exercise other than GAME or TRAINER, a time that is not
    // valid or outside those years, an SNR that is not a finite number.
    virtual void record(const AnswerRecord& answer) = 0;
    // The answers given at or after since (every answer when since is not
    // valid), of one exercise when exercise is not empty, oldest first.
    virtual std::vector<AnswerRecord> answers(const QDateTime& since,
                                              const QString& exercise = {}) const = 0;
    // The latest answers of one exercise, at most limit of them, oldest first.
    virtual std::vector<AnswerRecord> latest(const QString& exercise, int limit) const = 0;

    // Called once, the first time the store turns out unusable, with the reason.
    void set_failure_callback(std::function<void(const QString& reason)> callback)
    {
        on_failure = std::move(callback);
    }

    // Called once, the first time an answer is refused, with the reason;
    // later refusals are skipped quietly.
    void set_refusal_callback(std::function<void(const QString& reason)> callback)
    {
        on_refusal = std::move(callback);
    }

  protected:
    void report_refusal(const QString& reason)
    {
        if (refusal_reported)
            return;
        refusal_reported = true;
        if (on_refusal)
            on_refusal(reason);
    }

    std::function<void(const QString& reason)> on_failure;

  private:
    std::function<void(const QString& reason)> on_refusal;
    bool refusal_reported = false;
};
