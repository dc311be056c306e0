// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progress/progress_store.h"

#include <QStringList>

#include <algorithm>
#include <vector>

// A progress store in memory: keeps every answer it is given, in order, and
// answers the queries as the database does.
class MemoryProgressStore final : public ProgressStore {
  public:
    bool available() const override { return true; }
    void record(const AnswerRecord& answer) override { kept.push_back(answer); }
    std::vector<AnswerRecord> answers(const QDateTime& since,
                                      const QString& exercise = {}) const override
    {
        std::vector<AnswerRecord> rows;
        std::copy_if(kept.begin(), kept.end(), std::back_inserter(rows), [&](const auto& row) {
            return (!since.isValid() || row.at >= since) &&
                   (exercise.isEmpty() || row.exercise == exercise);
        });
        return rows;
    }
    std::vector<AnswerRecord> latest(const QString& exercise, int limit) const override
    {
        std::vector<AnswerRecord> rows = answers(QDateTime(), exercise);
        if (static_cast<int>(rows.size()) > limit)
            rows.erase(rows.begin(), rows.end() - limit);
        return rows;
    }

    // Keeps `rounds` rounds of the game's answers, one per item each round,
    // judged right for the items in `right` and wrong for the rest.
    void keep_game_rounds(int rounds, const QStringList& items, const QStringList& right)
    {
        for (int i = 0; i < rounds; ++i) {
            for (const QString& item : items) {
                AnswerRecord row;
                row.exercise = QStringLiteral("game");
                row.item = item;
                row.correct = right.contains(item);
                kept.push_back(row);
            }
        }
    }

    std::vector<AnswerRecord> kept;
};
