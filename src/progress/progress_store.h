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
// nothing: the program runs on without statistics.
class ProgressStore {
  public:
    static inline const QString GAME = QStringLiteral("game");
    static inline const QString TRAINER = QStringLiteral("trainer");

    virtual ~ProgressStore() = default;

    virtual bool available() const = 0;
    // Keeps one answer. Small and quick: it runs on the GUI thread.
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

  protected:
    std::function<void(const QString& reason)> on_failure;
};
