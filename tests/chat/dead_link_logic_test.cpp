// SPDX-License-Identifier: GPL-3.0-or-later
// The two pieces of the client's dead-link rule that need no socket: finding
// the pongs Qt writes by itself from the byte counts, and the silence limit
// that a first ping arms, on a clock the test hands in.
#include "chat/client_frame_ledger.h"
#include "chat/server_silence_watch.h"

#include <QList>
#include <QTest>

class DeadLinkLogicTest : public QObject {
    Q_OBJECT
  private slots:
    void client_frame_sizes_data();
    void client_frame_sizes();
    void ledger_finds_frames_of_qts_own_data();
    void ledger_finds_frames_of_qts_own();
    void silence_counts_only_after_a_ping_data();
    void silence_counts_only_after_a_ping();
};

void DeadLinkLogicTest::client_frame_sizes_data()
{
    QTest::addColumn<qint64>("payload");
    QTest::addColumn<qint64>("wire");
    QTest::newRow("empty pong") << qint64(0) << qint64(6);
    QTest::newRow("cw of 125 bytes, short length") << qint64(125) << qint64(131);
    QTest::newRow("126 bytes take a 2-byte length") << qint64(126) << qint64(134);
    QTest::newRow("65535 bytes, still 2") << qint64(65535) << qint64(65543);
    QTest::newRow("65536 bytes take an 8-byte length") << qint64(65536) << qint64(65550);
}

void DeadLinkLogicTest::client_frame_sizes()
{
    QFETCH(qint64, payload);
    QFETCH(qint64, wire);
    QCOMPARE(ClientFrameLedger::frame_bytes(payload), wire);
}

// Steps: a positive number is a frame the program sent with that payload, a
// negative one bytes the socket reports written; the flags say after which
// written report a frame of Qt's own was found.
void DeadLinkLogicTest::ledger_finds_frames_of_qts_own_data()
{
    QTest::addColumn<QList<qint64>>("steps");
    QTest::addColumn<QList<bool>>("found");
    QTest::newRow("own frames written at once")
        << QList<qint64>{150, -156, 150, -156} << QList<bool>{false, false};
    QTest::newRow("own frame written in two parts")
        << QList<qint64>{150, -100, -56} << QList<bool>{false, false};
    QTest::newRow("a pong alone") << QList<qint64>{-6} << QList<bool>{true};
    QTest::newRow("a pong written with an own frame")
        << QList<qint64>{150, -162} << QList<bool>{true};
    QTest::newRow("a pong ahead of an own frame still queued")
        << QList<qint64>{150, -6, -156} << QList<bool>{false, true};
    QTest::newRow("two pongs apart")
        << QList<qint64>{-6, 150, -156, -6} << QList<bool>{true, false, true};
}

void DeadLinkLogicTest::ledger_finds_frames_of_qts_own()
{
    QFETCH(QList<qint64>, steps);
    QFETCH(QList<bool>, found);
    ClientFrameLedger ledger;
    QList<bool> seen;
    for (qint64 step : steps) {
        if (step > 0)
            ledger.sent(step);
        else
            seen << ledger.written(-step);
    }
    QCOMPARE(seen, found);
}

// Events: 'p' a ping, 'h' any other frame, 'r' a new connection, each at a
// time; then whether the link is dead at `at`.
void DeadLinkLogicTest::silence_counts_only_after_a_ping_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<double>("at");
    QTest::addColumn<bool>("dead");
    using T = QList<double>;
    QTest::newRow("no ping: an hour of silence is fine") << "h" << T{0} << 3600.0 << false;
    QTest::newRow("ping, 24.9 s of silence") << "p" << T{10} << 34.9 << false;
    QTest::newRow("ping, 25 s of silence") << "p" << T{10} << 35.0 << true;
    QTest::newRow("frames after the ping move the limit") << "ph" << T{10, 30} << 54.0 << false;
    QTest::newRow("frames after the ping, then 25 s") << "ph" << T{10, 30} << 55.0 << true;
    QTest::newRow("frames before the first ping do not arm it") << "hh" << T{0, 5} << 40.0 << false;
    QTest::newRow("a new connection waits for its own ping") << "pr" << T{10, 11} << 100.0 << false;
    QTest::newRow("a new connection's ping arms it again")
        << "prp" << T{10, 11, 12} << 37.0 << true;
}

void DeadLinkLogicTest::silence_counts_only_after_a_ping()
{
    QFETCH(QString, events);
    QFETCH(QList<double>, times);
    QFETCH(double, at);
    QFETCH(bool, dead);
    ServerSilenceWatch watch;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i) == 'p')
            watch.pinged(times.at(i));
        else if (events.at(i) == 'h')
            watch.heard(times.at(i));
        else
            watch.reset();
    }
    QCOMPARE(watch.dead(at), dead);
}

QTEST_GUILESS_MAIN(DeadLinkLogicTest)
#include "dead_link_logic_test.moc"
