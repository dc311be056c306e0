// SPDX-License-Identifier: GPL-3.0-or-later
// When remote symbols sound: the sender's timing kept through jitter, the
// re-timing of peers that send no time, the bounds. Every time is handed in.
#include "chat/cw_playout.h"

#include <QList>
#include <QTest>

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

} // namespace

Q_DECLARE_METATYPE(QList<In>)
Q_DECLARE_METATYPE(QList<std::optional<double>>)

class CwPlayoutTest : public QObject {
    Q_OBJECT
private slots:
    void plays_at_the_right_time_data();
    void plays_at_the_right_time();
    void keeps_the_senders_gaps_through_jitter();
    void delay_follows_the_jitter_data();
    void delay_follows_the_jitter();
    void forgets_senders_beyond_the_bound();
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
        << QList<In>{{a, 10.050, 1000000}, {a, 10.190, 1000120}}
        << P{10.450, 10.570};
    QTest::newRow("timed: early symbol waits for its time")
        << QList<In>{{a, 10.050, 1000000}, {a, 10.100, 1000120}} << P{10.450, 10.570};
    QTest::newRow("untimed: first symbol at once") << QList<In>{{a, 5.0, {}}} << P{5.0};
    QTest::newRow("untimed: gap arrived short is one unit")
        << QList<In>{{a, 5.0, {}}, {a, 5.08, {}}} << P{5.0, 5.0 + UNIT + UNIT};
    QTest::newRow("untimed: gap arrived 1.5 units plays at arrival")
        << QList<In>{{a, 5.0, {}}, {a, 5.15, {}}} << P{5.0, 5.15};
    QTest::newRow("untimed: letter gap keeps its arrival spacing")
        << QList<In>{{a, 5.0, {}}, {a, 5.08, {}}, {a, 5.08 + 0.25, {}}}
        << P{5.0, 5.12, 5.12 + 0.25};
    QTest::newRow("untimed: dash that arrived over the dot before does not overlap")
        << QList<In>{{a, 5.0, {}, 0.18}, {a, 5.01, {}}} << P{5.0, 5.0 + 0.18 + UNIT};
    QTest::newRow("two senders at once may sound together")
        << QList<In>{{a, 5.0, {}, 0.18}, {b, 5.01, {}, 0.18}} << P{5.0, 5.01};
    QTest::newRow("a backlog past the wait bound is refused")
        << QList<In>{{a, 5.0, {}, 1.5}, {a, 5.0, {}, 2.0}, {a, 5.0, {}}}
        << P{5.0, 5.0 + 1.5 + UNIT, std::nullopt};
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
// one before, as it was keyed.
void CwPlayoutTest::keeps_the_senders_gaps_through_jitter()
{
    const double jitter[] = {0.0, 0.090, 0.030, 0.060, 0.010, 0.080, 0.045, 0.020};
    CwPlayout playout;
    const auto send = [&](int i, qint64 t_ms) {
        const double arrival = t_ms / 1000.0 - 500.0 + 0.040 + jitter[i % 8];
        return playout.schedule("a", arrival, UNIT, UNIT, t_ms);
    };
    qint64 t = 600000;
    for (int i = 0; i < 16; ++i, t += 120)
        QVERIFY(send(i, t));
    t += 3000;
    std::optional<double> before;
    for (int i = 0; i < 40; ++i, t += 120) {
        const std::optional<double> play = send(i, t);
        QVERIFY(play);
        if (before)
            QVERIFY2(qAbs(*play - *before - 0.120) < 1e-9, qPrintable(QString::number(i)));
        // Never before it arrived, and no later than the jitter requires.
        QVERIFY(*play >= t / 1000.0 - 500.0 + 0.040 + jitter[i % 8] - 1e-9);
        QVERIFY(*play <= t / 1000.0 - 500.0 + 0.040 + 0.090 + 1e-9);
        before = play;
    }
    QVERIFY(qAbs(playout.delay("a") - 0.090) < 1e-9);
}

// The D a sender ends with after a burst with these lags (arrival - t)
// above its base, and the added delay its next burst plays with.
void CwPlayoutTest::delay_follows_the_jitter_data()
{
    QTest::addColumn<QList<double>>("jitters");
    QTest::addColumn<double>("delay");
    QTest::newRow("no jitter: at least 20 ms") << QList<double>(12, 0.0) << 0.020;
    QTest::newRow("up to 150 ms") << QList<double>{0, 0.150, 0.020, 0.070, 0.010, 0.100, 0.030,
                                                   0.120, 0.060, 0.040, 0.080, 0.005}
                                  << 0.150;
    QTest::newRow("one spike of a second: at most 400 ms")
        << QList<double>{0, 0.010, 1.0, 0.010, 0, 0.020, 0.010, 0, 0.010, 0.020, 0.010, 0}
        << 0.400;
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
    QVERIFY2(qAbs(playout.delay("a") - delay) < 1e-9, qPrintable(QString::number(playout.delay("a"))));
    // After a pause the next burst plays at the base delay plus D.
    t += 5000;
    const std::optional<double> play = playout.schedule("a", 100.0 + t / 1000.0 + 0.030, UNIT,
                                                        UNIT, t);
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

QTEST_GUILESS_MAIN(CwPlayoutTest)
#include "cw_playout_test.moc"
