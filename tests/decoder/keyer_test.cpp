// The keyer as a plain state machine: timing of elements and silences,
// symbol choice and the iambic alternation, driven by hand-made ticks.
#include "decoder/keyer.h"

#include <QTest>

namespace {
constexpr double TICK = 0.005;
constexpr double UNIT = 0.06; // 20 WPM

struct Trace {
    QString symbols;          // every started element, in order
    QStringList completed;    // every completed sequence
    int words = 0;
    QList<double> starts;     // when each element started
};

// Runs the keyer from t=0 for the given time with the paddles as given by
// paddles(t) -> {dot, dash}.
template <typename Paddles>
Trace run(Keyer& keyer, double seconds, Paddles paddles, bool iambic = false, double unit = UNIT)
{
    Trace trace;
    for (double t = 0.0; t < seconds; t += TICK) {
        const auto [dot, dash] = paddles(t);
        const Keyer::Tick tick = keyer.process_keyer(t, dot, dash, unit, iambic);
        if (!tick.started_symbol.isEmpty()) {
            trace.symbols += tick.started_symbol;
            trace.starts << t;
        }
        if (tick.letter_due && !tick.completed.isEmpty())
            trace.completed << tick.completed;
        trace.words += tick.word_due ? 1 : 0;
    }
    return trace;
}
} // namespace

class KeyerTest : public QObject {
    Q_OBJECT
private slots:
    void held_paddles_data()
    {
        QTest::addColumn<bool>("dot");
        QTest::addColumn<bool>("dash");
        QTest::addColumn<bool>("iambic");
        QTest::addColumn<QString>("expected");
        // 0.6 s held at 20 WPM: a dot and its gap take 2 units (plus tick rounding).
        QTest::newRow("dot held repeats dots") << true << false << false << ".....";
        QTest::newRow("dash held repeats dashes") << false << true << false << "---";
        QTest::newRow("squeeze without iambic gives dots") << true << true << false << ".....";
        QTest::newRow("squeeze with iambic alternates") << true << true << true << ".-.-";
    }
    void held_paddles()
    {
        QFETCH(bool, dot);
        QFETCH(bool, dash);
        QFETCH(bool, iambic);
        QFETCH(QString, expected);
        Keyer keyer;
        const Trace trace =
            run(keyer, 0.6, [&](double) { return std::pair{dot, dash}; }, iambic);
        QCOMPARE(trace.symbols.left(expected.size()), expected);
        // All of it is one code sequence while a paddle is held.
        QVERIFY(trace.completed.isEmpty());
    }

    void iambic_alternation_holds_at_every_speed()
    {
        for (int wpm = 5; wpm <= 50; ++wpm) {
            Keyer keyer;
            const double unit = 1.2 / wpm;
            const Trace trace =
                run(keyer, 30 * unit, [](double) { return std::pair{true, true}; }, true, unit);
            QVERIFY2(trace.symbols.size() >= 4, qPrintable(QString::number(wpm)));
            for (int i = 0; i < trace.symbols.size(); ++i)
                QCOMPARE(trace.symbols[i], i % 2 == 0 ? QChar('.') : QChar('-'));
        }
    }

    void squeeze_resumes_alternation_after_release()
    {
        Keyer keyer;
        // Squeeze long enough for dot, dash, dot; then release; then squeeze again.
        const double first_release = 0.0 + 0.12 + 0.24 + 0.05;
        const Trace trace = run(
            keyer, 1.5,
            [&](double t) {
                const bool held = t < first_release || t >= 1.0;
                return std::pair{held, held};
            },
            true);
        QVERIFY(trace.symbols.startsWith(".-."));
        QCOMPARE(trace.completed.value(0), QStringLiteral(".-."));
        QCOMPARE(trace.symbols.mid(3, 1), QStringLiteral("-"));
    }

    void element_runs_full_length_and_silence_completes_letter_then_word()
    {
        Keyer keyer;
        // A tap of 10 ms starts one dash that runs its 3 units.
        const Trace trace =
            run(keyer, 1.0, [](double t) { return std::pair{false, t < 0.01}; });
        QCOMPARE(trace.symbols, QStringLiteral("-"));
        QCOMPARE(trace.completed, QStringList{QStringLiteral("-")});
        QCOMPARE(trace.words, 1);
    }

    void silence_is_counted_from_the_end_of_the_element()
    {
        Keyer keyer;
        double letter_at = -1, word_at = -1;
        for (double t = 0.0; t < 1.0; t += TICK) {
            const Keyer::Tick tick = keyer.process_keyer(t, t < 0.001, false, UNIT, false);
            if (tick.letter_due)
                letter_at = t;
            if (tick.word_due)
                word_at = t;
        }
        // The dot ends at 0.06; 3 units later is 0.24, 7 units later 0.48 (on ticks).
        QVERIFY(qAbs(letter_at - 0.24) < TICK + 1e-9);
        QVERIFY(qAbs(word_at - 0.48) < TICK + 1e-9);
    }

    void tap_during_an_element_is_not_remembered()
    {
        Keyer keyer;
        // Dot held for 30 ms (inside the first dot); dash tapped 20..40 ms, also inside.
        const Trace trace = run(keyer, 1.0, [](double t) {
            return std::pair{t < 0.03, t >= 0.02 && t < 0.04};
        });
        QCOMPARE(trace.symbols, QStringLiteral("."));
    }

    void reset_returns_to_idle_with_toggle_at_dot()
    {
        Keyer keyer;
        run(keyer, 0.2, [](double) { return std::pair{true, true}; }, true);
        keyer.reset_decoder_state();
        QCOMPARE(keyer.iambic_toggle, QStringLiteral("."));
        QVERIFY(keyer.current_sequence().isEmpty());
        QVERIFY(!keyer.element_active);
        // A paddle held across the reset starts at once.
        const Keyer::Tick tick = keyer.process_keyer(0.2, false, true, UNIT, true);
        QCOMPARE(tick.started_symbol, QStringLiteral("-"));
    }
};

QTEST_GUILESS_MAIN(KeyerTest)
#include "keyer_test.moc"
