// SPDX-License-Identifier: GPL-3.0-or-later
// Every keyer mode run from one table of paddle scripts through the keying
// engine on a hand-moved clock: what each mode must send, element by element,
// placed on the engine's sample clock.
#include "keying/engine/sidetone.h"
#include "keying/keyers/keyer_mode.h"
#include "keying/keyers/keyer_mode_kind.h"
#include "support/keying_rig.h"
#include "support/paddle_script.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
using Press = PaddleScript::Press;
constexpr auto DOT = PaddleScript::Paddle::dot;
constexpr auto DASH = PaddleScript::Paddle::dash;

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

KeyingSettings in_mode(KeyerModeKind mode)
{
    KeyingSettings settings;
    settings.wpm = 20;
    settings.keyer_mode = mode;
    return settings;
}

// Elements whose tone lasts as long as a paddle is held, not a clocked length.
bool held(KeyerModeKind mode, QChar symbol)
{
    return mode == KeyerModeKind::straight || (mode == KeyerModeKind::bug && symbol == '-');
}

// Clocked elements as their symbols, held ones as the symbol and the held
// time in whole milliseconds: "-.", ".[230]".
QString trace(KeyerModeKind mode, const std::vector<KeyingRig::Element>& sent)
{
    QString text;
    for (const KeyingRig::Element& element : sent) {
        text += element.symbol;
        if (held(mode, element.symbol)) {
            const double ms = double(element.end - element.position) * 1000.0 / 44100.0;
            text += QStringLiteral("[%1]").arg(element.end < 0 ? -1 : std::llround(ms));
        }
    }
    return text;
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
        const KeyerModeKind kind = MODES[mode];
        KeyingRig rig;
        rig.engine.set_settings(in_mode(kind));
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        const auto edges = PaddleScript::edges(row.presses);
        rig.play(edges, 1.0);
        QCOMPARE(trace(kind, rig.elements), QString::fromLatin1(row.sends[mode]));
        // The first element sounds the engine's fixed delay after the press
        // that keyed it; clocked elements have exactly the engine's dot and
        // dash lengths.
        const ElementTiming timing = Sidetone(rig.engine.settings()).timing();
        const std::int64_t delay =
            KeyingRig::BLOCK + PaddleScript::samples(1000.0 * KeyingEngine::DELAY_MARGIN_S);
        if (!rig.elements.empty())
            QVERIFY(std::any_of(edges.begin(), edges.end(), [&](const PaddleScript::Edge& e) {
                return e.at + delay == rig.elements.front().position;
            }));
        for (const auto& element : rig.elements)
            if (!held(kind, element.symbol))
                QCOMPARE(element.end - element.position,
                         element.symbol == '.' ? timing.dot : timing.dash);
    }

    // The chat's keyer follows the chosen mode, except basic, which leaves the
    // chat its own keyer (a new squeeze starts again from a dot there).
    void chat_keyer_follows_the_mode_data()
    {
        QTest::addColumn<int>("keyer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("sends");
        const auto decoder = int(KeyingEngine::Route::Decoder);
        const auto chat = int(KeyingEngine::Route::Chat);
        QTest::newRow("decoder, basic") << decoder << int(KeyerModeKind::basic) << ".-";
        QTest::newRow("chat, basic: the chat's own keyer")
            << chat << int(KeyerModeKind::basic) << "..";
        QTest::newRow("chat, iambic_b") << chat << int(KeyerModeKind::iambic_b) << ".-.";
        QTest::newRow("chat, ultimatic") << chat << int(KeyerModeKind::ultimatic) << "..";
    }
    void chat_keyer_follows_the_mode()
    {
        QFETCH(int, keyer);
        QFETCH(int, mode);
        QFETCH(QString, sends);
        KeyingRig rig;
        KeyingSettings settings = in_mode(KeyerModeKind(mode));
        settings.iambic = true;
        rig.engine.set_settings(settings);
        rig.engine.set_route(KeyingEngine::Route(keyer));
        // Two short squeezes, the second after the first element's gap.
        rig.play(
            PaddleScript::edges({{DOT, 0, 10}, {DASH, 0, 10}, {DOT, 200, 210}, {DASH, 200, 210}}),
            1.0);
        QString sent;
        for (const auto& element : rig.elements)
            sent += element.symbol;
        QCOMPARE(sent, sends);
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
        KeyingRig rig;
        rig.engine.set_settings(in_mode(KeyerModeKind(mode)));
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        const std::int64_t start = 12345;
        rig.play({{start, on_dot, !on_dot}, {start + length, false, false}}, 0.5);
        QCOMPARE(rig.elements.size(), std::size_t(1));
        QCOMPARE(rig.elements[0].end - rig.elements[0].position, std::int64_t(length));
        // The tone itself: non-zero from its first sample to its last.
        const auto sounds = rig.sounds();
        QCOMPARE(sounds.size(), std::size_t(length > 1 ? 1 : sounds.size()));
        if (length > 64)
            QVERIFY(std::abs(sounds[0].length - length) <= 2);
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
        const ElementTiming timing = Sidetone(in_mode(KeyerModeKind(mode))).timing();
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
