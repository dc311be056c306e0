// SPDX-License-Identifier: GPL-3.0-or-later
// The exercises' draw: recent items avoided, all items when every one is recent.
#include "training/item_draw.h"
#include "training/recent_results.h"

#include <QRandomGenerator>

#include <QTest>

// Checks how the next exercise item is chosen from the selected ones, first by leaving out recent
// items, then by weighting items by how often they are missed. The draws take their random source
// as a callable that receives a count and returns an index or ticket, so the tests can script it,
// seed it or use the system's. Weights come from the error rates that RecentResults gathers from
// answers, which closes a loop of draw, answer and record. The slots share no state, and Qt Test
// runs a slot once per row of its matching _data slot.
class ItemDrawTest : public QObject {
    Q_OBJECT
  private slots:
    void candidates_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing recent")
            << QStringList{"A", "B"} << QStringList{} << QStringList{"A", "B"};
        QTest::newRow("recent left out")
            << QStringList{"A", "B", "C"} << QStringList{"B"} << QStringList{"A", "C"};
        // The result follows the selection's order and length, not those of the recent list, where
        // B stands twice.
        QTest::newRow("all recent: all again")
            << QStringList{"A", "B"} << QStringList{"B", "A", "B"} << QStringList{"A", "B"};
        // Repeats survive the filter, so an item selected twice keeps twice the chance under an
        // even draw.
        QTest::newRow("K twice stays twice")
            << QStringList{"A", "K", "K"} << QStringList{"A"} << QStringList{"K", "K"};
        QTest::newRow("both K left out together")
            << QStringList{"K", "T", "K"} << QStringList{"K"} << QStringList{"T"};
        // A recent item outside the selection neither shortens the result nor gets into it.
        QTest::newRow("recent not selected")
            << QStringList{"A"} << QStringList{"QTH"} << QStringList{"A"};
        QTest::newRow("empty selection") << QStringList{} << QStringList{"A"} << QStringList{};
    }

    void candidates()
    {
        QFETCH(QStringList, selected);
        QFETCH(QStringList, recent);
        QFETCH(QStringList, expected);
        QCOMPARE(ItemDraw::candidates(selected, recent), expected);
    }

    void draw_picks_by_index()
    {
        const QStringList selected{"A", "B", "C", "D"};
        int asked_n = 0;
        // Builds a source that answers with a set index and stores the count it was asked for in
        // asked_n, which shows how many candidates were left.
        auto fixed = [&asked_n](int index) {
            return [&asked_n, index](int n) {
                asked_n = n;
                return index;
            };
        };
        // With B recent the list is A, C, D: the source is asked for one of 3, and index 2 below
        // gives D, not C.
        QCOMPARE(ItemDraw::draw(selected, {"B"}, fixed(0)), QStringLiteral("A"));
        QCOMPARE(asked_n, 3);
        QCOMPARE(ItemDraw::draw(selected, {"B"}, fixed(2)), QStringLiteral("D"));
        // A source out of range stays within the list.
        QCOMPARE(ItemDraw::draw(selected, {}, fixed(7)), QStringLiteral("D"));
        QCOMPARE(ItemDraw::draw(selected, {}, fixed(-1)), QStringLiteral("A"));
        // An empty selection gives an empty string, even though the source would return 0.
        QVERIFY(ItemDraw::draw({}, {}, fixed(0)).isEmpty());
    }

    void system_random_stays_in_range()
    {
        const auto random = ItemDraw::system_random();
        QSet<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int index = random(3);
            QVERIFY(index >= 0 && index < 3);
            seen.insert(index);
        }
        QCOMPARE(seen.size(), 3); // chance of missing one: below 1e-350
    }

    // The weak-items draw over 500 questions, as the exercises make it: each
    // answer feeds the recent results, the item missed every other time is
    // drawn at least twice as often as any item never missed, and every item
    // still comes up.
    void weak_items_come_first_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<quint32>("seed");
        // Each size runs with three fixed seeds, so a failing row can be repeated exactly.
        for (const int items : {2, 6, 10, 26, 41})
            for (const quint32 seed : {1u, 7u, 2024u})
                QTest::addRow("%d items, seed %u", items, seed) << items << seed;
    }

    void weak_items_come_first()
    {
        QFETCH(int, items);
        QFETCH(quint32, seed);
        QStringList selected{"A"};
        for (int i = 1; i < items; ++i)
            selected << QStringLiteral("N%1").arg(i);
        QRandomGenerator generator(seed);
        // The generator is captured by reference so that successive draws move along one sequence.
        const auto random = [&generator](int n) { return static_cast<int>(generator.bounded(n)); };
        RecentResults results;
        QHash<QString, int> drawn;
        int weak_answers = 0;
        for (int i = 0; i < 500; ++i) {
            // The rates are read before this question's answer is recorded, so a draw depends on
            // earlier answers only.
            const QString last = ItemDraw::draw_weighted(selected, results.error_rates(), random);
            ++drawn[last];
            // "A" is missed every other time it is asked, the rest never.
            const bool correct = last != QStringLiteral("A") || weak_answers++ % 2 == 1;
            results.add(last, correct);
        }
        for (const QString& item : selected)
            QVERIFY2(drawn.value(item) > 0, qPrintable(item));
        // At a rate of one half A weighs 500 against 100, about five times as often; asking for
        // only twice leaves room for chance.
        for (const QString& item : selected.mid(1))
            QVERIFY2(drawn.value("A") >= 2 * drawn.value(item),
                     qPrintable(QStringLiteral("A %1, %2 %3")
                                    .arg(drawn.value("A"))
                                    .arg(item)
                                    .arg(drawn.value(item))));
    }

    void weighted_draw_picks_by_ticket()
    {
        int total = 0;
        const auto ticket = [&total](int value) {
            return [&total, value](int n) {
                total = n;
                return value;
            };
        };
        // A and C have no entry and count as never missed, hence 100 + 500 + 100 = 700 tickets.
        const QHash<QString, double> rates{{"B", 0.5}};
        // A holds tickets 0..99, B 100..599 (weight 5), C 600..699.
        QCOMPARE(ItemDraw::draw_weighted({"A", "B", "C"}, rates, ticket(99)), QStringLiteral("A"));
        QCOMPARE(total, 700);
        QCOMPARE(ItemDraw::draw_weighted({"A", "B", "C"}, rates, ticket(100)), QStringLiteral("B"));
        QCOMPARE(ItemDraw::draw_weighted({"A", "B", "C"}, rates, ticket(599)), QStringLiteral("B"));
        QCOMPARE(ItemDraw::draw_weighted({"A", "B", "C"}, rates, ticket(600)), QStringLiteral("C"));
        // A source out of range stays within the list.
        QCOMPARE(ItemDraw::draw_weighted({"A", "B", "C"}, rates, ticket(9999)),
                 QStringLiteral("C"));
        QCOMPARE(ItemDraw::draw_weighted({"A", "B", "C"}, rates, ticket(-5)), QStringLiteral("A"));
        // K selected twice holds two shares.
        QCOMPARE(ItemDraw::draw_weighted({"K", "T", "K"}, {}, ticket(250)), QStringLiteral("K"));
        // Three shares of 100: K has 0..99 and 200..299, T has 100..199, so ticket 250 lands on
        // the second K.
        QCOMPARE(total, 300);
        QVERIFY(ItemDraw::draw_weighted({}, rates, ticket(0)).isEmpty());
    }

    void weight_grows_with_the_error_rate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("weight");
        // The weight rises in a straight line, 100 + 800 * rate, with the rate held to 0..1: 0.25
        // gives 300, and 3.0 counts as 1.0.
        QTest::newRow("never missed") << 0.0 << 100;
        QTest::newRow("missed half the time") << 0.5 << 500;
        QTest::newRow("missed one time in four") << 0.25 << 300;
        QTest::newRow("always missed") << 1.0 << 900;
        QTest::newRow("out of range low") << -1.0 << 100;
        QTest::newRow("out of range high") << 3.0 << 900;
    }

    void weight_grows_with_the_error_rate()
    {
        QFETCH(double, rate);
        QFETCH(int, weight);
        QCOMPARE(ItemDraw::weight(rate), weight);
    }

    void recent_results_keep_the_latest_answers()
    {
        RecentResults results;
        // An item without answers has rate 0, so a new item starts at the lowest weight.
        QCOMPARE(results.error_rate("A"), 0.0);
        // Case is ignored: "a" and "A" share one record, here one miss in two answers.
        results.add("a", false);
        results.add("A", true);
        QCOMPARE(results.error_rate("A"), 0.5);
        // Twenty hits push the miss out: the item is learnt now.
        for (int i = 0; i < RecentResults::PER_ITEM; ++i)
            results.add("A", true);
        QCOMPARE(results.error_rate("A"), 0.0);
        results.add("QTH", false);
        // One miss as the only answer is a rate of 1.0, and it leaves A's record untouched.
        QCOMPARE(results.error_rates().value("QTH"), 1.0);
        QCOMPARE(results.error_rates().value("A"), 0.0);
    }
};

QTEST_MAIN(ItemDrawTest)
#include "item_draw_test.moc"
