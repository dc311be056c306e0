// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progress/answer_record.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// What the Progress tab shows, shaped from the stored answers: per item the
// accuracy and the median response time, the accuracy of each day, what was
// keyed instead of each item, and the sessions.
class ProgressStatistics {
  public:
    struct ItemStats {
        QString item;
        int answers = 0;
        int hits = 0;
        std::optional<int> median_ms; // of the answers that have a response time
        double accuracy() const { return answers > 0 ? 100.0 * hits / answers : 0.0; }
    };
    struct DayAccuracy {
        QDate day; // the learner's local date
        int answers = 0;
        int hits = 0;
        double accuracy() const { return answers > 0 ? 100.0 * hits / answers : 0.0; }
    };
    struct Confusion {
        QString item;
        QString keyed;
        int count = 0;
    };
    struct Session {
        qint64 session = 0;
        QString exercise;
        QDateTime start;
        int answers = 0;
        int hits = 0;
        double accuracy() const { return answers > 0 ? 100.0 * hits / answers : 0.0; }
    };

    // Per item, in the order of the training table (letters, digits,
    // punctuation), groups after it in alphabetical order.
    static std::vector<ItemStats> per_item(const std::vector<AnswerRecord>& answers);
    // One entry per day that has answers, oldest first.
    static std::vector<DayAccuracy> daily(const std::vector<AnswerRecord>& answers);
    // The wrong answers that were keyed (not only revealed), most common first,
    // at most per_item of them for each item; ties in table order.
    static std::vector<Confusion> confusions(const std::vector<AnswerRecord>& answers,
                                             int per_item = 3);
    // One entry per session and exercise, newest first.
    static std::vector<Session> sessions(const std::vector<AnswerRecord>& answers);

    // The middle value, or the lower of the two middle ones; nothing when empty.
    static std::optional<int> median(std::vector<int> values);
    // Position of an item in the table order used above.
    static int order_key(const QString& item);
};
