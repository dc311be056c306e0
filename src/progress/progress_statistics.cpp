// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/progress_statistics.h"

#include "common/morse_table.h"
#include "progress/progress_store.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace {

// Sorts by the table order, then by text, so groups come out alphabetically.
bool table_order(const QString& a, const QString& b)
{
    const int ka = ProgressStatistics::order_key(a);
    const int kb = ProgressStatistics::order_key(b);
    // Items missing from the table all share one key, so the text comparison decides between them.
    // It also keeps the order strict, as std::sort requires.
    return ka != kb ? ka < kb : a < b;
}

} // namespace

int ProgressStatistics::order_key(const QString& item)
{
    const auto& table = MorseTable::entries(MorseTable::Subset::Training);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The item is upper-cased before the comparison, so "k" and "K" get the same position.
        if (table[i].character == item.toUpper())
            return static_cast<int>(i);
    }
    // One past the last index: whatever the table lacks sorts after everything it holds.
    return static_cast<int>(table.size());
}

// Takes its own copy, because the selection below reorders the values.
std::optional<int> ProgressStatistics::median(std::vector<int> values)
{
    if (values.empty())
        return std::nullopt;
    // Four values give index 1, the lower middle one; five give index 2. The empty case has to
    // leave first, since size() - 1 would wrap around.
    const std::size_t middle = (values.size() - 1) / 2;
    // Only the middle position needs its sorted value, so a partial ordering is enough.
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
    return values[middle];
}

std::vector<ProgressStatistics::ItemStats>
ProgressStatistics::per_item(const std::vector<AnswerRecord>& answers)
{
    QHash<QString, ItemStats> by_item;
    QHash<QString, std::vector<int>> times;
    for (const AnswerRecord& answer : answers) {
        // Upper-casing merges both spellings of an item into one entry.
        const QString item = answer.item.toUpper();
        ItemStats& stats = by_item[item];
        stats.item = item;
        ++stats.answers;
        stats.hits += answer.correct ? 1 : 0;
        // An answer without a time still counts towards accuracy; it is only left out of the
        // median.
        if (answer.response_ms)
            times[item].push_back(*answer.response_ms);
    }
    std::vector<ItemStats> result;
    for (auto it = by_item.begin(); it != by_item.end(); ++it) {
        // An item with no times yields an empty list here, and so no median.
        it->median_ms = median(times.value(it.key()));
        result.push_back(*it);
    }
    // The hash has no dependable order, so the result must be sorted.
    std::sort(result.begin(), result.end(),
              [](const ItemStats& a, const ItemStats& b) { return table_order(a.item, b.item); });
    return result;
}

std::vector<ProgressStatistics::DayAccuracy>
ProgressStatistics::daily(const std::vector<AnswerRecord>& answers)
{
    // The map is ordered by date, which puts the oldest day first without a sort.
    QMap<QDate, DayAccuracy> by_day;
    for (const AnswerRecord& answer : answers) {
        // The day is taken after converting to local time: 23:30 UTC counts for the next day where
        // the clock is two hours ahead.
        const QDate day = answer.at.toLocalTime().date();
        DayAccuracy& entry = by_day[day];
        entry.day = day;
        ++entry.answers;
        entry.hits += answer.correct ? 1 : 0;
    }
    return {by_day.begin(), by_day.end()};
}

std::vector<ProgressStatistics::Confusion>
ProgressStatistics::confusions(const std::vector<AnswerRecord>& answers, int per_item)
{
    QHash<QString, QHash<QString, int>> counts;
    for (const AnswerRecord& answer : answers) {
        if (answer.correct || answer.answer.isEmpty())
            continue;
        // A pair seen for the first time starts at zero.
        ++counts[answer.item.toUpper()][answer.answer.toUpper()];
    }
    QStringList items = counts.keys();
    std::sort(items.begin(), items.end(), table_order);
    std::vector<Confusion> result;
    for (const QString& item : items) {
        std::vector<Confusion> mine;
        const auto& keyed = counts.value(item);
        for (auto it = keyed.begin(); it != keyed.end(); ++it)
            mine.push_back({item, it.key(), it.value()});
        std::sort(mine.begin(), mine.end(), [](const Confusion& a, const Confusion& b) {
            return a.count != b.count ? a.count > b.count : table_order(a.keyed, b.keyed);
        });
        // With five different wrong answers and a limit of 3, the first three stay; with two, both
        // do.
        const auto keep = std::min<std::size_t>(mine.size(), static_cast<std::size_t>(per_item));
        result.insert(result.end(), mine.begin(), mine.begin() + static_cast<long>(keep));
    }
    return result;
}

std::vector<ProgressStatistics::Session>
ProgressStatistics::sessions(const std::vector<AnswerRecord>& answers)
{
    // The key pairs run and exercise, so two exercises in one program run make two sessions.
    QMap<std::pair<qint64, QString>, Session> by_session;
    for (const AnswerRecord& answer : answers) {
        Session& entry = by_session[{answer.session, answer.exercise}];
        // A new entry has no valid start yet, so its first answer sets it; after that only an
        // earlier one does. This must come before the count goes up.
        if (entry.answers == 0 || answer.at < entry.start)
            entry.start = answer.at;
        entry.session = answer.session;
        entry.exercise = answer.exercise;
        ++entry.answers;
        entry.hits += answer.correct ? 1 : 0;
    }
    std::vector<Session> result(by_session.begin(), by_session.end());
    std::sort(result.begin(), result.end(), [](const Session& a, const Session& b) {
        return a.start != b.start ? a.start > b.start : a.exercise < b.exercise;
    });
    return result;
}

std::vector<ProgressStatistics::ConditionAccuracy>
ProgressStatistics::per_condition(const std::vector<AnswerRecord>& answers)
{
    // Sorted by key, for instance busy, clean, contest; the stable partition below then gives
    // clean, busy, contest.
    QMap<QString, ConditionAccuracy> by_condition;
    for (const AnswerRecord& answer : answers) {
        ConditionAccuracy& entry = by_condition[answer.condition];
        entry.condition = answer.condition;
        ++entry.answers;
        entry.hits += answer.correct ? 1 : 0;
    }
    std::vector<ConditionAccuracy> result(by_condition.begin(), by_condition.end());
    // Clean is what the others are measured against: it leads.
    std::stable_partition(result.begin(), result.end(), [](const ConditionAccuracy& entry) {
        return entry.condition == ProgressStore::CLEAN;
    });
    return result;
}

ProgressStatistics::SnrBucket ProgressStatistics::snr_bucket(std::optional<double> snr_db)
{
    if (!snr_db)
        return SnrBucket::NoNoise;
    // Compared with the halves between whole dB, as rounding (halves away
    // from zero) would place them, without a number too big to round.
    const double db = *snr_db;
    // Each test relies on the ones before it for its lower bound. 0.4 and negative ratios end
    // here, while 0.5 goes on to the 1 to 5 bucket and 5.5 to the 6 to 10 one.
    if (db < 0.5)
        return SnrBucket::AtMost0;
    if (db < 5.5)
        return SnrBucket::From1To5;
    if (db < 10.5)
        return SnrBucket::From6To10;
    if (db < 20.5)
        return SnrBucket::From11To20;
    return SnrBucket::Above20;
}

std::vector<ProgressStatistics::SnrAccuracy>
ProgressStatistics::per_snr(const std::vector<AnswerRecord>& answers)
{
    // Ordered by the enumerators' values, so rearranging SnrBucket would rearrange the result.
    QMap<SnrBucket, SnrAccuracy> by_bucket;
    for (const AnswerRecord& answer : answers) {
        const SnrBucket bucket = snr_bucket(answer.snr_db);
        SnrAccuracy& entry = by_bucket[bucket];
        entry.bucket = bucket;
        ++entry.answers;
        entry.hits += answer.correct ? 1 : 0;
    }
    return {by_bucket.begin(), by_bucket.end()};
}
