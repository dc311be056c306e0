// SPDX-License-Identifier: GPL-3.0-or-later
// The trainer's paddle gestures on their own, with the times handed in: which
// presses replay, move on or reveal, and what a wait that ends late finds.
#include "training/paddle_gestures.h"

#include <QStringList>
#include <QTest>

// Replays scripted paddle movements against PaddleGestures and compares what it asks for, in
// order, with a written-out list. A step either hands new paddle levels with their time to
// update(), or reports that the wait of one paddle has run out. No real timer runs, so a row can
// let waits end late or in any order.
class PaddleGesturesTest : public QObject {
    Q_OBJECT

  private slots:
    void gestures_data();
    void gestures();
};

void PaddleGesturesTest::gestures_data()
{
    // Steps: "<dot><dash>@<ms>" the levels changed at that time; "dot" and
    // "dash" the wait of that paddle ran out. Out: what was asked for.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // The paddle is already released at 50 ms, but the press still counts when its wait ends.
    QTest::newRow("dot alone replays")
        << QStringList{"10@0", "00@50", "dot"} << QStringList{"wait dot", "replay"};
    QTest::newRow("dash alone moves on")
        << QStringList{"01@0", "dash"} << QStringList{"wait dash", "next"};
    QTest::newRow("both within the tolerance reveal, and the waits find nothing")
        << QStringList{"10@0", "11@120", "dot", "dash"}
        << QStringList{"wait dot", "wait dash", "reveal"};
    // 121 ms apart is just too far, while the 120 ms of the row above still reveals.
    QTest::newRow("both a little too far apart are two singles")
        << QStringList{"10@0", "11@121", "dot", "dash"}
        << QStringList{"wait dot", "wait dash", "replay", "next"};
    QTest::newRow("both at once") << QStringList{"11@0", "dot", "dash"}
                                  << QStringList{"wait dot", "wait dash", "reveal"};
    // The first "dot" is the wait begun at 0 ms, whose press the reveal used up. It finds the
    // press from 100 ms and replays for it, so the second "dot" finds nothing left.
    QTest::newRow("a wait from before a reveal acts on the newer press")
        << QStringList{"10@0", "11@50", "00@80", "10@100", "dot", "dot"}
        << QStringList{"wait dot", "wait dash", "reveal", "wait dot", "replay"};
    // The dot level stays up at 300 and 400 ms, so no second "wait dot" appears and the dash at
    // 400 ms stands alone.
    QTest::newRow("a held paddle is no new press")
        << QStringList{"10@0", "dot", "10@300", "11@400", "dash"}
        << QStringList{"wait dot", "replay", "wait dash", "next"};
    QTest::newRow("an old dot press does not pair with a late dash")
        << QStringList{"10@0", "00@20", "01@500", "dash", "dot"}
        << QStringList{"wait dot", "wait dash", "next", "replay"};
}

void PaddleGesturesTest::gestures()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    PaddleGestures gestures;
    QStringList asked;
    for (const QString& step : steps) {
        if (step == QLatin1String("dot")) {
            if (gestures.dot_wait_over())
                asked << QStringLiteral("replay");
        } else if (step == QLatin1String("dash")) {
            if (gestures.dash_wait_over())
                asked << QStringLiteral("next");
        } else {
            // Skips the two level digits and the @: "11@120" gives 120, and update() takes it in
            // seconds, 0.12.
            const double at = step.mid(3).toDouble() / 1000.0;
            const auto reaction = gestures.update(step[0] == '1', step[1] == '1', at);
            // One update can ask for several things. They are noted in this fixed order, so the
            // expected lists put a wait before the reveal of the same step.
            if (reaction.wait_dot)
                asked << QStringLiteral("wait dot");
            if (reaction.wait_dash)
                asked << QStringLiteral("wait dash");
            if (reaction.reveal)
                asked << QStringLiteral("reveal");
        }
    }
    QCOMPARE(asked, expected);
}

QTEST_GUILESS_MAIN(PaddleGesturesTest)
#include "paddle_gestures_test.moc"
