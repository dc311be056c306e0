// The exercises' draw: recent items avoided, all items when every one is recent.
#include "training/item_draw.h"

#include <QTest>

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
        QTest::newRow("all recent: all again")
            << QStringList{"A", "B"} << QStringList{"B", "A", "B"} << QStringList{"A", "B"};
        QTest::newRow("K twice stays twice")
            << QStringList{"A", "K", "K"} << QStringList{"A"} << QStringList{"K", "K"};
        QTest::newRow("both K left out together")
            << QStringList{"K", "T", "K"} << QStringList{"K"} << QStringList{"T"};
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
        auto fixed = [&asked_n](int index) {
            return [&asked_n, index](int n) {
                asked_n = n;
                return index;
            };
        };
        QCOMPARE(ItemDraw::draw(selected, {"B"}, fixed(0)), QStringLiteral("A"));
        QCOMPARE(asked_n, 3);
        QCOMPARE(ItemDraw::draw(selected, {"B"}, fixed(2)), QStringLiteral("D"));
        // A source out of range stays within the list.
        QCOMPARE(ItemDraw::draw(selected, {}, fixed(7)), QStringLiteral("D"));
        QCOMPARE(ItemDraw::draw(selected, {}, fixed(-1)), QStringLiteral("A"));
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
};

QTEST_MAIN(ItemDrawTest)
#include "item_draw_test.moc"
