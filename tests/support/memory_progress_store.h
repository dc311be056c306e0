// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progress/progress_store.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

// A progress store in memory: keeps every answer it is given and answers the
// queries as the database does. It takes and refuses what the database takes
// and refuses (tests/progress/progress_store_contract_test.cpp holds both to
// one table), so a tab tested on it cannot pass with answers the real store
// would turn away.
class MemoryProgressStore final : public ProgressStore {
  public:
    bool available() const override { return true; }
    void record(const AnswerRecord& answer) override
    {
        const QString reason = refusal(answer);
        if (!reason.isEmpty()) {
            report_refusal(reason);
            return;
        }
        kept.push_back(answer);
        if (kept.back().condition.isEmpty())
            kept.back().condition = ProgressStore::CLEAN;
    }
    std::vector<AnswerRecord> answers(const QDateTime& since,
                                      const QString& exercise = {}) const override
    {
        std::vector<AnswerRecord> rows;
        std::copy_if(kept.begin(), kept.end(), std::back_inserter(rows), [&](const auto& row) {
            return (!since.isValid() || row.at >= since) &&
                   (exercise.isEmpty() || row.exercise == exercise);
        });
        // Oldest first; answers of the same moment in the order they came.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.at < b.at; });
        return rows;
    }
    std::vector<AnswerRecord> latest(const QString& exercise, int limit) const override
    {
        std::vector<AnswerRecord> rows = answers(QDateTime(), exercise);
        // A negative limit is no limit, as SQL's LIMIT takes it.
        if (limit >= 0 && static_cast<int>(rows.size()) > limit)
            rows.erase(rows.begin(), rows.end() - limit);
        return rows;
    }

    // Keeps `rounds` rounds of the game's answers, one per item each round, a
    // second apart, judged right for the items in `right` and wrong for the rest.
    void keep_game_rounds(int rounds, const QStringList& items, const QStringList& right)
    {
        QDateTime at(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        for (int i = 0; i < rounds; ++i) {
            for (const QString& item : items) {
                AnswerRecord row;
                row.at = at;
                row.exercise = ProgressStore::GAME;
                row.item = item;
                row.correct = right.contains(item);
                record(row);
                at = at.addSecs(1);
            }
        }
    }

    std::vector<AnswerRecord> kept;

  private:
    // Why the database would turn the answer away; empty when it takes it.
    static QString refusal(const AnswerRecord& answer)
    {
        if (answer.exercise != ProgressStore::GAME && answer.exercise != ProgressStore::TRAINER)
            return QStringLiteral("unknown exercise ") + answer.exercise;
        const int year = answer.at.toUTC().date().year();
        if (!answer.at.isValid() || year < 1 || year > 9999)
            return QStringLiteral("no time to keep");
        if (answer.snr_db && !std::isfinite(*answer.snr_db))
            return QStringLiteral("SNR is not a number");
        return {};
    }
};
