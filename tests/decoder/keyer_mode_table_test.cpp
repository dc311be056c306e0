// SPDX-License-Identifier: GPL-3.0-or-later
// Every keyer mode run from one table of paddle scripts through an exact
// stand-in for the engine: what each mode must send, element by element.
#include "decoder/keyer_mode_kind.h"
#include "keying/keyer_mode.h"
#include "support/keying_simulator.h"

#include <QTest>

#include <array>

namespace {
using Press = KeyingSimulator::Press;
constexpr auto DOT = KeyingSimulator::Paddle::dot;
constexpr auto DASH = KeyingSimulator::Paddle::dash;

const std::array<KeyerModeKind, 5> MODES{KeyerModeKind::iambic_a, KeyerModeKind::iambic_b,
                                         KeyerModeKind::ultimatic, KeyerModeKind::bug,
                                         KeyerModeKind::straight};

// At 20 WPM: a unit of 60 ms, a clocked element may start every 120 ms after
// a dot and 240 ms after a dash. Held elements show their length in ms.
struct Script {
    const char* name;
    std::vector<Press> presses;
    std::array<const char*, 5> sends; // iambic_a, iambic_b, ultimatic, bug, straight
};

const std::vector<Script>& scripts()
{
    static const std::vector<Script> table{
        {"dot tapped", {{DOT, 0, 10}}, {".", ".", ".", ".", ".[10]"}},
        {"dash tapped", {{DASH, 0, 10}}, {"-", "-", "-", "-[10]", ""}},
        {"dot held", {{DOT, 0, 500}}, {".....", ".....", ".....", ".....", ".[500]"}},
        {"dash held", {{DASH, 0, 500}}, {"---", "---", "---", "-[500]", ""}},
        // Dash at 0, dot at 30, both let go at 260 ms inside the dot that
        // starts at 240 ms: A stops after it, B adds the opposite element.
        {"squeeze let go inside the dot",
         {{DASH, 0, 260}, {DOT, 30, 260}},
         {"-.", "-.-", "-.", "-[260]", ".[230]"}},
        // Dot at 0, dash added at 100, both held to 700 ms.
        {"dash added to a held dot",
         {{DOT, 0, 700}, {DASH, 100, 700}},
         {".-.-", ".-.-.", ".---", ".-[580]", ".[700]"}},
        {"squeeze together let go inside the first dot",
         {{DOT, 0, 100}, {DASH, 0, 100}},
         {".", ".-", ".", ".", ".[100]"}},
        {"squeeze together held",
         {{DOT, 0, 400}, {DASH, 0, 400}},
         {".-.", ".-.-", "....", "....", ".[400]"}},
        // Memory: the other paddle pressed and let go while an element runs.
        {"dot tapped inside a dash",
         {{DASH, 0, 150}, {DOT, 50, 80}},
         {"-.", "-.", "-.", "-[150]", ".[30]"}},
        {"dash tapped inside a dot",
         {{DOT, 0, 50}, {DASH, 20, 40}},
         {".-", ".-", ".-", ".", ".[50]"}},
        {"dash tapped in the gap after a dot",
         {{DOT, 0, 10}, {DASH, 80, 100}},
         {".-", ".-", ".-", ".", ".[10]"}},
        {"dash let go while the dot stays",
         {{DOT, 0, 700}, {DASH, 100, 400}},
         {".-...", ".-.-", ".--.", ".-[280]...", ".[700]"}},
        {"dash let go, dots later",
         {{DASH, 0, 200}, {DOT, 250, 500}},
         {"-...", "-...", "-...", "-[200]...", ".[250]"}},
        {"dash added while dots run",
         {{DOT, 0, 300}, {DASH, 150, 400}},
         {"..-", "..-.", "..-", "..-[160]", ".[300]"}},
        {"two marks of a straight key",
         {{DOT, 0, 73}, {DOT, 200, 437}},
         {"...", "...", "...", "...", ".[73].[237]"}},
    };
    return table;
}
} // namespace

class KeyerModeTableTest : public QObject {
    Q_OBJECT
  private slots:
    void sends_what_the_table_says_data()
    {
        QTest::addColumn<int>("script");
        QTest::addColumn<int>("mode");
        for (int s = 0; s < int(scripts().size()); ++s)
            for (int m = 0; m < int(MODES.size()); ++m) {
                const QString row = QStringLiteral("%1 / %2").arg(
                    QString::fromLatin1(scripts()[s].name), keyer_modes::name(MODES[m]));
                QTest::newRow(qPrintable(row)) << s << m;
            }
    }
    void sends_what_the_table_says()
    {
        QFETCH(int, script);
        QFETCH(int, mode);
        const Script& row = scripts()[script];
        const ElementTiming timing = KeyingSimulator::timing_at(20);
        auto keyer = keyer_modes::create(MODES[mode]);
        const auto sent = KeyingSimulator(timing).run(*keyer, KeyingSimulator::edges(row.presses));
        QCOMPARE(KeyingSimulator::trace(sent), QString::fromLatin1(row.sends[mode]));
        // Clocked elements have exactly the engine's dot and dash lengths.
        for (const auto& element : sent)
            if (!element.held)
                QCOMPARE(element.end - element.start,
                         element.symbol == '.' ? timing.dot : timing.dash);
    }

    // A held element lasts exactly as long as its paddle, to the sample.
    void held_length_is_reproduced_to_the_sample_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("on_dot");
        QTest::addColumn<qint64>("length");
        QTest::newRow("straight, 1 sample") << int(KeyerModeKind::straight) << true << qint64(1);
        QTest::newRow("straight, 3219 samples")
            << int(KeyerModeKind::straight) << true << qint64(3219);
        QTest::newRow("straight, 9 s") << int(KeyerModeKind::straight) << true << qint64(396901);
        QTest::newRow("bug dash, 7001 samples") << int(KeyerModeKind::bug) << false << qint64(7001);
    }
    void held_length_is_reproduced_to_the_sample()
    {
        QFETCH(int, mode);
        QFETCH(bool, on_dot);
        QFETCH(qint64, length);
        auto keyer = keyer_modes::create(KeyerModeKind(mode));
        const std::int64_t start = 12345;
        const std::vector<KeyingSimulator::Edge> edges{{start, on_dot, !on_dot},
                                                       {start + length, false, false}};
        const auto sent = KeyingSimulator(KeyingSimulator::timing_at(20)).run(*keyer, edges);
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent[0].start, start);
        QCOMPARE(sent[0].end - sent[0].start, std::int64_t(length));
    }

    // Resting forgets what the paddles did (memory, squeeze, alternation) but
    // not where they are.
    void reset_forgets_memory_data()
    {
        QTest::addColumn<int>("mode");
        for (KeyerModeKind kind : MODES)
            QTest::newRow(qPrintable(keyer_modes::name(kind))) << int(kind);
    }
    void reset_forgets_memory()
    {
        QFETCH(int, mode);
        auto keyer = keyer_modes::create(KeyerModeKind(mode));
        const ElementTiming timing = KeyingSimulator::timing_at(20);
        const std::int64_t unit = timing.unit;
        keyer->paddles_changed(0, false, true);
        QVERIFY(keyer->next_element(0, timing).has_value() || mode == int(KeyerModeKind::straight));
        keyer->paddles_changed(100, true, true); // a squeeze, and the dot remembered
        keyer->paddles_changed(200, false, false);
        keyer->reset();
        QVERIFY(!keyer->next_element(4 * unit, timing).has_value());
        // A paddle still down after a reset is seen at once.
        keyer->reset();
        keyer->paddles_changed(5 * unit, true, false);
        keyer->reset();
        const auto element = keyer->next_element(5 * unit, timing);
        QVERIFY(element.has_value());
        QCOMPARE(element->symbol, '.');
    }

    void stored_names_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("kind");
        QTest::newRow("basic") << "basic" << int(KeyerModeKind::basic);
        QTest::newRow("iambic_a") << "iambic_a" << int(KeyerModeKind::iambic_a);
        QTest::newRow("iambic_b") << "iambic_b" << int(KeyerModeKind::iambic_b);
        QTest::newRow("ultimatic") << "ultimatic" << int(KeyerModeKind::ultimatic);
        QTest::newRow("bug") << "bug" << int(KeyerModeKind::bug);
        QTest::newRow("straight") << "straight" << int(KeyerModeKind::straight);
        QTest::newRow("case and blanks") << " Iambic_B " << int(KeyerModeKind::iambic_b);
        QTest::newRow("empty") << "" << int(KeyerModeKind::basic);
        QTest::newRow("unknown") << "cootie" << int(KeyerModeKind::basic);
    }
    void stored_names()
    {
        QFETCH(QString, stored);
        QFETCH(int, kind);
        const KeyerModeKind read = keyer_modes::from_name(stored);
        QCOMPARE(int(read), kind);
        QCOMPARE(keyer_modes::from_name(keyer_modes::name(read)), read);
        // The engine's own keyer is basic; every other name makes its mode.
        QCOMPARE(keyer_modes::create(read) == nullptr, read == KeyerModeKind::basic);
    }
};

QTEST_GUILESS_MAIN(KeyerModeTableTest)
#include "keyer_mode_table_test.moc"
