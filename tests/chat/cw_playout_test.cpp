// SPDX-License-Identifier: GPL-3.0-or-later
// When remote symbols sound: the sender's timing kept through jitter, the
// re-timing of peers that send no time, the bounds. Every time is handed in.
#include "chat/cw_playout.h"

#include "chat/cw_line_decoder.h"

#include <QHash>
#include <QList>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// One symbol handed to the playout: who, when it arrived, its length and
// unit (20 WPM unless said), the sender's t in ms (or none).
struct In {
    QString sender;
    double arrival;
    std::optional<qint64> t_ms;
    double length = 0.06;
    double unit = 0.06;
};

// 20 WPM: a dot and the one-unit gap after it take 120 ms on the sender.
constexpr double UNIT = 0.06;

// One element as a sender keyed it: its symbol and start on the sender's
// rhythm (seconds), one-unit gaps in letters, three between letters, seven
// between words.
struct Keyed {
    QChar symbol;
    double start;
};

QList<Keyed> key_text(const QString& text, double unit)
{
    static const QHash<QChar, QString> codes = {{'A', ".-"},   {'C', "-.-."}, {'D', "-.."},
                                                {'E', "."},    {'K', "-.-"},  {'P', ".--."},
                                                {'Q', "--.-"}, {'Y', "-.--"}, {'2', "..---"}};
    QList<Keyed> keyed;
    double at = 0;
    for (const QChar c : text) {
        if (c == ' ') {
            at += 4 * unit;
            continue;
        }
        for (const QChar symbol : codes.value(c)) {
            keyed.append({symbol, at});
            at += (symbol == '.' ? 1 : 3) * unit + unit;
        }
        at += 2 * unit;
    }
    return keyed;
}

// How late (0..1 of the largest jitter) each message is held on its way.
enum class Jitter { Random, Alternating, LateLetterEnds };

double jitter_share(Jitter kind, int i, bool last_of_letter, std::uint32_t& seed)
{
    switch (kind) {
    case Jitter::Random:
        seed = seed * 1664525u + 1013904223u; // a fixed sequence, the same everywhere
        return (seed >> 8) / 16777216.0;
    case Jitter::Alternating:
        return i % 2;
    case Jitter::LateLetterEnds:
        // Every letter gap arrives short by the whole jitter.
        return last_of_letter ? 1.0 : 0.0;
    }
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(QList<In>)
Q_DECLARE_METATYPE(QList<std::optional<double>>)
Q_DECLARE_METATYPE(Jitter)

class CwPlayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void plays_at_the_right_time_data();
    void plays_at_the_right_time();
    void keeps_the_senders_gaps_through_jitter();
    void delay_follows_the_jitter_data();
    void delay_follows_the_jitter();
    void forgets_senders_beyond_the_bound();
    void untimed_text_through_jitter_data();
    void untimed_text_through_jitter();
};

void CwPlayoutTest::plays_at_the_right_time_data()
{
    QTest::addColumn<QList<In>>("symbols");
    QTest::addColumn<QList<std::optional<double>>>("plays");
    using P = QList<std::optional<double>>;
    const QString a = "a";
    const QString b = "b";

    // Sender clock 1000 s ahead of ours, 50 ms of network in between.
    QTest::newRow("timed: first burst at the largest delay")
        << QList<In>{{a, 10.050, 1000000}, {a, 10.190, 1000120}} << P{10.450, 10.570};
    QTest::newRow("timed: early symbol waits for its time")
        << QList<In>{{a, 10.050, 1000000}, {a, 10.100, 1000120}} << P{10.450, 10.570};
    // Untimed: a letter starts the lead (20 ms with no lateness seen) after it came.
    QTest::newRow("untimed: first symbol a lead after it came")
        << QList<In>{{a, 5.0, {}}} << P{5.02};
    QTest::newRow("untimed: gap arrived short is one unit")
        << QList<In>{{a, 5.0, {}}, {a, 5.08, {}}} << P{5.02, 5.02 + UNIT + UNIT};
    QTest::newRow("untimed: gap arrived 1.5 units is one unit, when it came")
        << QList<In>{{a, 5.0, {}}, {a, 5.15, {}}} << P{5.02, 5.15};
    QTest::newRow("untimed: letter gap keeps its arrival spacing")
        << QList<In>{{a, 5.0, {}}, {a, 5.12, {}}, {a, 5.12 + UNIT + 0.20, {}}}
        << P{5.02, 5.14, 5.14 + UNIT + 0.20};
    QTest::newRow("untimed: letter gap arrived 2.5 units sounds 3")
        << QList<In>{{a, 5.0, {}}, {a, 5.12, {}}, {a, 5.12 + UNIT + 2.5 * UNIT, {}}}
        << P{5.02, 5.14, 5.14 + UNIT + 3 * UNIT};
    // The second dot came 30 ms late, so the next letter's lead is 30 ms; its
    // gap arrived 4.9 units, which that lead would stretch past five.
    QTest::newRow("untimed: letter gap sounds at most 5 units")
        << QList<In>{{a, 5.0, {}}, {a, 5.15, {}}, {a, 5.15 + UNIT + 4.9 * UNIT, {}}}
        << P{5.02, 5.15, 5.15 + UNIT + 5 * UNIT};
    QTest::newRow("untimed: word gap arrived 5.5 units sounds 7")
        << QList<In>{{a, 5.0, {}}, {a, 5.0 + UNIT + 5.5 * UNIT, {}}}
        << P{5.02, 5.02 + UNIT + 7 * UNIT};
    QTest::newRow("untimed: a pause keeps its arrival spacing")
        << QList<In>{{a, 5.0, {}}, {a, 7.0, {}}} << P{5.02, 7.02};
    QTest::newRow("untimed: dash that arrived over the dot before does not overlap")
        << QList<In>{{a, 5.0, {}, 0.18}, {a, 5.01, {}}} << P{5.02, 5.02 + 0.18 + UNIT};
    QTest::newRow("two senders at once may sound together")
        << QList<In>{{a, 5.0, {}, 0.18}, {b, 5.01, {}, 0.18}} << P{5.02, 5.03};
    QTest::newRow("a backlog past the wait bound is refused")
        << QList<In>{{a, 5.0, {}, 1.5}, {a, 5.0, {}, 2.0}, {a, 5.0, {}}}
        << P{5.02, 5.02 + 1.5 + UNIT, std::nullopt};
    QTest::newRow("timed: sender clock a minute ahead after a pause: planned afresh")
        << QList<In>{{a, 10.050, 1000000}, {a, 10.170, 1060000}} << P{10.450, 10.570};
    QTest::newRow("timed: sender clock 1.5 s ahead mid-burst is not waited for")
        << QList<In>{{a, 10.050, 1000000}, {a, 10.170, 1001500}} << P{10.450, 10.570};
}

void CwPlayoutTest::plays_at_the_right_time()
{
    QFETCH(QList<In>, symbols);
    QFETCH(QList<std::optional<double>>, plays);
    CwPlayout playout;
    QList<std::optional<double>> got;
    for (const In& in : symbols)
        got << playout.schedule(in.sender, in.arrival, in.length, in.unit, in.t_ms);
    QCOMPARE(got.size(), plays.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).has_value(), plays.at(i).has_value());
        if (got.at(i))
            QVERIFY2(qAbs(*got.at(i) - *plays.at(i)) < 1e-9,
                     qPrintable(QStringLiteral("symbol %1: %2 instead of %3")
                                    .arg(i)
                                    .arg(*got.at(i), 0, 'f', 6)
                                    .arg(*plays.at(i), 0, 'f', 6)));
    }
}

// A warm-up burst, a pause, then dots every 120 ms with a repeating jitter
// of up to 90 ms: once planned, every symbol plays exactly 120 ms after the
// one before, as it was keyed, and the jitter's largest costs a tenth more
// (99 ms). A symbol that then comes a little later than any before (95 ms)
// still finds its time ahead and changes no gap.
void CwPlayoutTest::keeps_the_senders_gaps_through_jitter()
{
    const double jitter[] = {0.0, 0.090, 0.030, 0.060, 0.010, 0.080, 0.045, 0.020};
    CwPlayout playout;
    const auto arrival_of = [&](int i, qint64 t_ms) {
        const double late = i == 37 ? 0.095 : jitter[i % 8];
        return t_ms / 1000.0 - 500.0 + 0.040 + late;
    };
    qint64 t = 600000;
    for (int i = 0; i < 16; ++i, t += 120)
        QVERIFY(playout.schedule("a", arrival_of(i, t), UNIT, UNIT, t));
    t += 3000;
    std::optional<double> before;
    for (int i = 0; i < 40; ++i, t += 120) {
        const std::optional<double> play = playout.schedule("a", arrival_of(i, t), UNIT, UNIT, t);
        QVERIFY(play);
        if (before)
            QVERIFY2(qAbs(*play - *before - 0.120) < 1e-9, qPrintable(QString::number(i)));
        // Never before it arrived, and no later than the jitter and headroom.
        QVERIFY(*play >= arrival_of(i, t) - 1e-9);
        QVERIFY(*play <= t / 1000.0 - 500.0 + 0.040 + 0.099 + 1e-9);
        before = play;
    }
    // The later symbol is now among the last 50: D follows it.
    QVERIFY(qAbs(playout.delay("a") - 0.1045) < 1e-9);
}

// The D a sender ends with after a burst with these lags (arrival - t)
// above its base, and the added delay its next burst plays with.
void CwPlayoutTest::delay_follows_the_jitter_data()
{
    QTest::addColumn<QList<double>>("jitters");
    QTest::addColumn<double>("delay");
    QTest::newRow("no jitter: at least 20 ms") << QList<double>(12, 0.0) << 0.020;
    QTest::newRow("up to 30 ms: 5 ms more")
        << QList<double>{0, 0.030, 0.010, 0.020, 0, 0.025, 0.005, 0.015, 0.030, 0, 0.010, 0.020}
        << 0.035;
    QTest::newRow("up to 150 ms: a tenth more")
        << QList<double>{0,     0.150, 0.020, 0.070, 0.010, 0.100,
                         0.030, 0.120, 0.060, 0.040, 0.080, 0.005}
        << 0.165;
    QTest::newRow("one spike of a second: at most 400 ms")
        << QList<double>{0, 0.010, 1.0, 0.010, 0, 0.020, 0.010, 0, 0.010, 0.020, 0.010, 0} << 0.400;
    // Only the last 50 count: an early spike is forgotten.
    QList<double> spike_then_quiet{0.300};
    spike_then_quiet.append(QList<double>(50, 0.010));
    QTest::newRow("a spike 50 symbols ago") << spike_then_quiet << 0.020;
}

void CwPlayoutTest::delay_follows_the_jitter()
{
    QFETCH(QList<double>, jitters);
    QFETCH(double, delay);
    CwPlayout playout;
    qint64 t = 0;
    for (double j : jitters) {
        playout.schedule("a", 100.0 + t / 1000.0 + 0.030 + j, UNIT, UNIT, t);
        t += 120;
    }
    QVERIFY2(qAbs(playout.delay("a") - delay) < 1e-9,
             qPrintable(QString::number(playout.delay("a"))));
    // After a pause the next burst plays at the base delay plus D.
    t += 5000;
    const std::optional<double> play =
        playout.schedule("a", 100.0 + t / 1000.0 + 0.030, UNIT, UNIT, t);
    QVERIFY(play);
    QVERIFY2(qAbs(*play - (100.0 + t / 1000.0 + 0.030 + delay)) < 1e-9,
             qPrintable(QString::number(*play - (100.0 + t / 1000.0 + 0.030), 'f', 6)));
}

// A crowd of identities cannot grow the table without end, and a sender
// forgotten starts afresh (its first symbol at once).
void CwPlayoutTest::forgets_senders_beyond_the_bound()
{
    CwPlayout playout;
    for (int i = 0; i < 10 * CwPlayout::MAX_SENDERS; ++i)
        QVERIFY(playout.schedule(QString::number(i), 1.0 + i * 0.001, UNIT, UNIT, i));
    QCOMPARE(playout.delay("0"), 0.0);
    QVERIFY(playout.delay(QString::number(10 * CwPlayout::MAX_SENDERS - 1)) > 0.0);
}

// Untimed: a text keyed at exact units, each message held 0..J ms on its way
// (order kept, 40 ms of base delay), decoded from the play times as the tab
// does: letters stay whole and words apart for jitter below a unit (J = 20 ms
// at 10 to 40 WPM), and with no jitter every gap sounds as it was keyed.
void CwPlayoutTest::untimed_text_through_jitter_data()
{
    QTest::addColumn<int>("wpm");
    QTest::addColumn<int>("jitter_ms");
    QTest::addColumn<Jitter>("kind");
    for (int wpm : {10, 20, 30, 40}) {
        QTest::addRow("%d WPM, no jitter", wpm) << wpm << 0 << Jitter::Random;
        QTest::addRow("%d WPM, random 0..20 ms", wpm) << wpm << 20 << Jitter::Random;
        QTest::addRow("%d WPM, 0 and 20 ms in turn", wpm) << wpm << 20 << Jitter::Alternating;
        QTest::addRow("%d WPM, letter ends 20 ms late", wpm) << wpm << 20 << Jitter::LateLetterEnds;
    }
    // Up to just under a unit at 40 WPM (30 ms).
    QTest::addRow("40 WPM, random 0..28 ms") << 40 << 28 << Jitter::Random;
    QTest::addRow("40 WPM, letter ends 28 ms late") << 40 << 28 << Jitter::LateLetterEnds;
}

void CwPlayoutTest::untimed_text_through_jitter()
{
    QFETCH(int, wpm);
    QFETCH(int, jitter_ms);
    QFETCH(Jitter, kind);
    const QString text = QStringLiteral("CQ CQ DE PY2AAA K");
    const double unit = 1.2 / wpm;
    const QList<Keyed> keyed = key_text(text, unit);
    CwPlayout playout;
    CwLineDecoder decoder;
    QString decoded;
    std::uint32_t seed = 2024;
    double arrival = 0;
    double last_play = 0;
    for (qsizetype i = 0; i < keyed.size(); ++i) {
        const double length = (keyed.at(i).symbol == '.' ? 1 : 3) * unit;
        const bool last_of_letter =
            i + 1 == keyed.size() || keyed.at(i + 1).start - keyed.at(i).start > length + 2 * unit;
        const double held = jitter_ms / 1000.0 * jitter_share(kind, int(i), last_of_letter, seed);
        arrival = std::max(arrival, 100.0 + keyed.at(i).start + 0.040 + held);
        const std::optional<double> play = playout.schedule("s", arrival, length, unit, {});
        QVERIFY(play);
        QVERIFY(*play >= arrival);
        if (jitter_ms == 0 && i > 0)
            QVERIFY2(qAbs((*play - last_play) - (keyed.at(i).start - keyed.at(i - 1).start)) < 1e-9,
                     qPrintable(QString::number(i)));
        // The decoder judges the silence that ends here first, as the tab does.
        decoded += decoder.pass(*play + 1e-6, "s");
        decoder.add_symbol(QString(keyed.at(i).symbol), *play, wpm);
        last_play = *play;
    }
    decoded += decoder.pass(last_play + 30 * unit, "s");
    QCOMPARE(decoded, "s: " + text + "\n");
}

QTEST_GUILESS_MAIN(CwPlayoutTest)
#include "cw_playout_test.moc"
