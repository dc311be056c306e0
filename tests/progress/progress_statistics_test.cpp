// SPDX-License-Identifier: GPL-3.0-or-later
// Shaping the stored answers into what the Progress tab shows.
#include "progress/progress_statistics.h"

#include <QTest>

namespace {

// An answer at a number of minutes after a fixed UTC moment.
AnswerRecord answer(int minute, const QString& item, const QString& keyed, bool correct,
                    std::optional<int> ms = std::nullopt, qint64 session = 1,
                    const QString& exercise = QStringLiteral("game"))
{
    // The verdict is the caller's word and is not worked out from the two texts, so a row can pair
    // item "k" with keyed "K" and still call it right, or leave the answer empty for a revealed
    // item.
    AnswerRecord record;
    // Minutes are counted from noon UTC, so 24 * 60 is noon of the next day and a larger minute is
    // a later answer.
    record.at = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).addSecs(minute * 60);
    record.item = item;
    record.answer = keyed;
    record.correct = correct;
    record.response_ms = ms;
    record.session = session;
    record.exercise = exercise;
    return record;
}

// An answer heard in a condition at an SNR, right or wrong.
AnswerRecord heard(int minute, const QString& condition, std::optional<double> snr_db, bool correct)
{
    // The keyed letter follows the verdict, E for a hit and T for a miss, so the record does not
    // contradict itself. The response time, session and exercise stay at the defaults of answer().
    AnswerRecord record = answer(minute, "E", correct ? "E" : "T", correct);
    record.condition = condition;
    record.snr_db = snr_db;
    return record;
}

using Bucket = ProgressStatistics::SnrBucket;

} // namespace

// Lets a Bucket travel through the test table's columns and QFETCH, which hold their values as
// QVariant. The macro specialises a Qt template, so it has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Bucket)

class ProgressStatisticsTest : public QObject {
    Q_OBJECT
  private slots:
    void median_data()
    {
        QTest::addColumn<std::vector<int>>("values");
        QTest::addColumn<int>("median");
        QTest::newRow("one") << std::vector<int>{700} << 700;
        // Sorted, these are 100, 500, 900. Taking the middle of the list as given would yield 100,
        // so the row fails if the sort is left out.
        QTest::newRow("odd count, unsorted") << std::vector<int>{900, 100, 500} << 500;
        // Sorted, these are 100, 200, 300, 400. The result is the second value, 200, and not the
        // mean of the two middle ones, 250, so a median is a time that was really measured.
        QTest::newRow("even count: the lower middle")
            << std::vector<int>{400, 100, 300, 200} << 200;
        // Sorted, the middle of the five is 320, while their mean would be 18252: one answer left
        // waiting for 90 seconds must not spoil an item's figure.
        QTest::newRow("one slow answer does not move it")
            << std::vector<int>{300, 310, 320, 90000, 330} << 320;
    }

    void median()
    {
        QFETCH(std::vector<int>, values);
        QFETCH(int, median);
        // The expected value is wrapped because median() returns an optional and QCOMPARE wants
        // the same type on both sides.
        QCOMPARE(ProgressStatistics::median(values), std::optional<int>(median));
    }

    // With no times there is no median. The empty optional keeps that apart from a median of 0 ms.
    void median_of_nothing() { QVERIFY(!ProgressStatistics::median({})); }

    void per_item_accuracy_and_times()
    {
        // K has four answers here, with times 400, 900, 500 and 450, of which the one keyed as R
        // is a miss: 3 of 4 is 75 %.
        const std::vector<AnswerRecord> answers = {
            answer(0, "K", "K", true, 400), answer(1, "K", "R", false, 900),
            answer(2, "K", "K", true, 500), answer(3, "QTH", "QTH", true, 2000),
            answer(4, "A", "", false),      answer(5, "k", "K", true, 450),
        };
        const auto stats = ProgressStatistics::per_item(answers);
        QCOMPARE(stats.size(), std::size_t{3});
        // Table order (A before K), groups after the characters.
        QCOMPARE(stats[0].item, QStringLiteral("A"));
        QCOMPARE(stats[1].item, QStringLiteral("K"));
        QCOMPARE(stats[2].item, QStringLiteral("QTH"));
        // A revealed item counts as an answer and as a miss, so A stands at 0 % and is not left
        // out.
        QCOMPARE(stats[0].answers, 1);
        QCOMPARE(stats[0].accuracy(), 0.0);
        QVERIFY(!stats[0].median_ms);  // only revealed: no response time
        QCOMPARE(stats[1].answers, 4); // lower-case k counts as K
        QCOMPARE(stats[1].hits, 3);
        QCOMPARE(stats[1].accuracy(), 75.0);
        // The lower middle of 400, 450, 500, 900 is 450. The three hits alone would give 450 too,
        // so this check does not tell whether a miss's time is counted.
        QCOMPARE(stats[1].median_ms, std::optional<int>(450));
        QCOMPARE(stats[2].median_ms, std::optional<int>(2000));
    }

    void daily_accuracy()
    {
        // 12:00 UTC and a day later; whatever the local zone, a 24 h step is a
        // new local date.
        const std::vector<AnswerRecord> answers = {
            answer(0, "E", "E", true),           answer(1, "E", "T", false),
            answer(24 * 60, "E", "E", true),     answer(24 * 60 + 1, "E", "E", true),
            answer(24 * 60 + 2, "E", "E", true),
        };
        // At UTC+12, for example, noon UTC is local midnight, and the answers one and two minutes
        // later still fall on that same date. That is why the extra minutes run forward from noon
        // and not back.
        const auto days = ProgressStatistics::daily(answers);
        QCOMPARE(days.size(), std::size_t{2});
        QVERIFY(days[0].day < days[1].day);
        QCOMPARE(days[0].answers, 2);
        QCOMPARE(days[0].accuracy(), 50.0);
        QCOMPARE(days[1].answers, 3);
        QCOMPARE(days[1].accuracy(), 100.0);
    }

    void confusions_most_common_first()
    {
        // P is confused with four letters: W three times, A twice, J and N once each. B has a
        // single real confusion, so both the order of items and the order within an item can be
        // seen.
        std::vector<AnswerRecord> answers;
        for (int i = 0; i < 3; ++i)
            answers.push_back(answer(i, "P", "W", false));
        answers.push_back(answer(3, "P", "J", false));
        answers.push_back(answer(4, "P", "A", false));
        answers.push_back(answer(5, "P", "A", false));
        answers.push_back(answer(6, "P", "N", false)); // fourth: beyond the three kept
        answers.push_back(answer(7, "P", "P", true));  // a hit is no confusion
        answers.push_back(answer(8, "B", "", false));  // revealed: nothing was keyed
        answers.push_back(answer(9, "B", "6", false));
        const auto confusions = ProgressStatistics::confusions(answers);
        // One pair for B and three for P. The fourth letter of P, the hit and the revealed B add
        // nothing.
        QCOMPARE(confusions.size(), std::size_t{4});
        // Items come first in the order, counts second: B's single confusion stands before P's
        // three with W. Most common first holds within one item.
        QCOMPARE(confusions[0].item, QStringLiteral("B"));
        QCOMPARE(confusions[0].keyed, QStringLiteral("6"));
        QCOMPARE(confusions[1].keyed, QStringLiteral("W"));
        QCOMPARE(confusions[1].count, 3);
        QCOMPARE(confusions[2].keyed, QStringLiteral("A"));
        QCOMPARE(confusions[2].count, 2);
        // J and N tie at 1: J comes first in the table.
        QCOMPARE(confusions[3].keyed, QStringLiteral("J"));
    }

    // The buckets' edges are whole dB: an SNR is rounded (halves away from
    // zero) before it is placed.
    void snr_buckets_data()
    {
        QTest::addColumn<std::optional<double>>("snr_db");
        QTest::addColumn<Bucket>("bucket");
        // An empty optional means that no noise was mixed in. It has its own bucket and must not
        // be read as 0 dB, which the rows below place in AtMost0.
        QTest::newRow("no noise") << std::optional<double>() << Bucket::NoNoise;
        QTest::newRow("the lowest the dialog offers")
            << std::optional<double>(-15) << Bucket::AtMost0;
        QTest::newRow("0 dB") << std::optional<double>(0) << Bucket::AtMost0;
        QTest::newRow("0.49 rounds to 0") << std::optional<double>(0.49) << Bucket::AtMost0;
        // A half is where the way of rounding shows: rounding halves to the even number would give
        // 0 here and 20 for 20.5 below, each one bucket too low.
        QTest::newRow("0.5 rounds to 1") << std::optional<double>(0.5) << Bucket::From1To5;
        QTest::newRow("5 dB") << std::optional<double>(5) << Bucket::From1To5;
        QTest::newRow("5.5 rounds to 6") << std::optional<double>(5.5) << Bucket::From6To10;
        QTest::newRow("10 dB") << std::optional<double>(10) << Bucket::From6To10;
        QTest::newRow("11 dB") << std::optional<double>(11) << Bucket::From11To20;
        QTest::newRow("20.4 rounds to 20") << std::optional<double>(20.4) << Bucket::From11To20;
        QTest::newRow("20.5 rounds to 21") << std::optional<double>(20.5) << Bucket::Above20;
        // Converting a double of this size straight to an int is undefined in C++, so this row and
        // the next hold the bucket choice to a way that copes with values beyond an int's range.
        QTest::newRow("far above any dial") << std::optional<double>(1e300) << Bucket::Above20;
        QTest::newRow("far below any dial") << std::optional<double>(-1e300) << Bucket::AtMost0;
    }

    void snr_buckets()
    {
        QFETCH(std::optional<double>, snr_db);
        QFETCH(Bucket, bucket);
        QCOMPARE(ProgressStatistics::snr_bucket(snr_db), bucket);
    }

    // Rows of "condition:snr:right" answers, and what each table says as
    // "name answers/hits", in order.
    void accuracy_by_condition_and_snr_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("by_condition");
        QTest::addColumn<QStringList>("by_snr");
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
        // The middle field is empty, which the test reads as no SNR. Two of the three are right,
        // hence 3/2 in both tables.
        QTest::newRow("answers kept before conditions: clean, no noise")
            << QStringList{"clean::1", "clean::0", "clean::1"} << QStringList{"clean 3/2"}
            << QStringList{"no noise 3/2"};
        // The two weak answers, at 3 and 2 dB, share the bucket 1-5. Buckets without answers, here
        // <=0 and >20, are left out, and no noise comes last.
        QTest::newRow("clean leads, the others by key")
            << QStringList{"weak:3:0", "contest:8:1", "clean::1", "busy:15:1", "weak:2:1"}
            << QStringList{"clean 1/1", "busy 1/1", "contest 1/1", "weak 2/1"}
            << QStringList{"1-5 2/1", "6-10 1/1", "11-20 1/1", "no noise 1/1"};
        // The SNRs -15 and 0 fall together into the lowest bucket, and each other bucket gets one
        // answer. Five of the seven are right, which the hits over the buckets add up to as well.
        QTest::newRow("one condition over every bucket")
            << QStringList{"custom:-15:0", "custom:0:1",  "custom:4:1", "custom:9:0",
                           "custom:20:1",  "custom:40:1", "custom::1"}
            << QStringList{"custom 7/5"} << QStringList{"<=0 2/1",   "1-5 1/1", "6-10 1/0",
                                                        "11-20 1/1", ">20 1/1", "no noise 1/1"};
        QTest::newRow("a newer program's condition is counted under its key")
            << QStringList{"aurora:12:1", "aurora:12:0", "clean::0"}
            << QStringList{"clean 1/0", "aurora 2/1"} << QStringList{"11-20 2/1", "no noise 1/0"};
    }

    void accuracy_by_condition_and_snr()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, by_condition);
        QFETCH(QStringList, by_snr);
        std::vector<AnswerRecord> records;
        for (const QString& text : answers) {
            // split() keeps empty parts, so "clean::1" still gives three and parts[2] exists. A
            // condition's name in these rows must not hold a colon.
            const QStringList parts = text.split(':');
            // The number of records so far serves as the minute, so each answer is a minute later
            // than the one before.
            records.push_back(heard(static_cast<int>(records.size()), parts[0],
                                    parts[1].isEmpty() ? std::nullopt
                                                       : std::optional<double>(parts[1].toDouble()),
                                    parts[2] == "1"));
        }
        QStringList conditions;
        for (const auto& entry : ProgressStatistics::per_condition(records))
            conditions << QStringLiteral("%1 %2/%3")
                              .arg(entry.condition)
                              .arg(entry.answers)
                              .arg(entry.hits);
        // Comparing the whole list checks the order, the counts and that no further entry appears,
        // all at once.
        QCOMPARE(conditions, by_condition);
        const QMap<Bucket, QString> names = {
            {Bucket::AtMost0, "<=0"},    {Bucket::From1To5, "1-5"},
            {Bucket::From6To10, "6-10"}, {Bucket::From11To20, "11-20"},
            {Bucket::Above20, ">20"},    {Bucket::NoNoise, "no noise"}};
        QStringList buckets;
        for (const auto& entry : ProgressStatistics::per_snr(records))
            buckets << QStringLiteral("%1 %2/%3")
                           .arg(names.value(entry.bucket))
                           .arg(entry.answers)
                           .arg(entry.hits);
        QCOMPARE(buckets, by_snr);
    }

    void sessions_newest_first()
    {
        // Session 100 holds answers of two exercises, the game's at minutes 0 and 1 and the
        // trainer's at minute 2. They are to come out as two entries, which makes three with
        // session 200.
        const std::vector<AnswerRecord> answers = {
            answer(0, "E", "E", true, std::nullopt, 100),
            answer(1, "E", "T", false, std::nullopt, 100),
            answer(2, "E", "", true, std::nullopt, 100, "trainer"),
            answer(60, "E", "E", true, std::nullopt, 200),
        };
        const auto sessions = ProgressStatistics::sessions(answers);
        QCOMPARE(sessions.size(), std::size_t{3});
        QCOMPARE(sessions[0].session, qint64{200});
        QCOMPARE(sessions[0].answers, 1);
        // Within session 100 the trainer's part leads because it began at minute 2, after the
        // game's at minute 0.
        QCOMPARE(sessions[1].session, qint64{100});
        QCOMPARE(sessions[1].exercise, QStringLiteral("trainer"));
        QCOMPARE(sessions[2].exercise, QStringLiteral("game"));
        QCOMPARE(sessions[2].answers, 2);
        QCOMPARE(sessions[2].accuracy(), 50.0);
        // An entry starts at its first answer, minute 0, and not at its last.
        QCOMPARE(sessions[2].start, answers[0].at);
    }
};

// Nothing here needs a widget or a display, so the tests run on a core application alone.
QTEST_GUILESS_MAIN(ProgressStatisticsTest)
#include "progress_statistics_test.moc"
