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
// keyed instead of each item, the sessions, and the accuracy in each
// listening condition and at each signal-to-noise ratio.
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
    struct ConditionAccuracy {
        QString condition; // the conditions preset's key
        int answers = 0;
        int hits = 0;
        double accuracy() const { return answers > 0 ? 100.0 * hits / answers : 0.0; }
    };
    // Signal-to-noise ratios in whole dB (rounded, halves away from zero),
    // from the hardest to no noise at all.
    enum class SnrBucket { AtMost0, From1To5, From6To10, From11To20, Above20, NoNoise };
    struct SnrAccuracy {
        SnrBucket bucket = SnrBucket::NoNoise;
        int answers = 0;
        int hits = 0;
        double accuracy() const { return answers > 0 ? 100.0 * hits / answers : 0.0; }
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

    // One entry per condition that has answers: clean first, the others in
    // the order of their keys.
    static std::vector<ConditionAccuracy> per_condition(const std::vector<AnswerRecord>& answers);
    // One entry per bucket that has answers, in the buckets' order.
    static std::vector<SnrAccuracy> per_snr(const std::vector<AnswerRecord>& answers);
    static SnrBucket snr_bucket(std::optional<double> snr_db);

    // The middle value, or the lower of the two middle ones; nothing when empty.
    static std::optional<int> median(std::vector<int> values);
    // Position of an item in the table order used above.
    static int order_key(const QString& item);
};
