// SPDX-License-Identifier: GPL-3.0-or-later
// The export's timing and speed steps: how long words last at a speed, when
// the speed rises, and how a chapter is cut into pieces of one speed each.
#include "export/morse_timing.h"
#include "export/segment_planner.h"
#include "export/speed_schedule.h"

#include <QTest>

#include <algorithm>
#include <cmath>

class SpeedStepsTest : public QObject {
    Q_OBJECT
  private slots:
    void word_lengths_data();
    void word_lengths();
    void schedule_data();
    void schedule();
    void pieces_data();
    void pieces();
};

void SpeedStepsTest::word_lengths_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("effective_wpm");
    QTest::addColumn<double>("seconds"); // the word plus one word gap

    // PARIS and its word gap are 50 units: the definition of the speed.
    QTest::newRow("PARIS at 20 WPM is 3 s") << "PARIS" << 20.0 << 0.0 << 3.0;
    QTest::newRow("PARIS at 12 WPM is 5 s") << "PARIS" << 12.0 << 0.0 << 5.0;
    // Farnsworth: the word goes at the effective speed, whatever the
    // character speed.
    QTest::newRow("PARIS at 20 WPM, effective 10: 6 s") << "PARIS" << 20.0 << 10.0 << 6.0;
    QTest::newRow("PARIS at 30 WPM, effective 18: 10/3 s")
        << "PARIS" << 30.0 << 18.0 << 60.0 / 18.0;
    QTest::newRow("effective equal to the speed changes nothing") << "PARIS" << 20.0 << 20.0 << 3.0;
    // E: 1 unit; T: 3; then the 7-unit word gap.
    QTest::newRow("E") << "E" << 20.0 << 0.0 << 8 * 0.06;
    QTest::newRow("ET: a character gap between") << "ET" << 20.0 << 0.0 << (1 + 3 + 3 + 7) * 0.06;
    // .-.-. is 13 units and one character: no character gap inside.
    QTest::newRow("a prosign is one character") << "<AR>" << 20.0 << 0.0 << (13 + 7) * 0.06;
    QTest::newRow("a prosign within a word")
        << "73<SK>" << 20.0 << 0.0 << (13 + 3 + 13 + 3 + 15 + 7) * 0.06;
}

void SpeedStepsTest::word_lengths()
{
    QFETCH(QString, word);
    QFETCH(double, wpm);
    QFETCH(double, effective_wpm);
    QFETCH(double, seconds);
    const MorseTiming timing = MorseTiming::for_speeds(wpm, effective_wpm);
    QVERIFY2(std::abs(timing.word_seconds(word) + timing.word_gap_s - seconds) < 1e-9,
             qPrintable(QString::number(timing.word_seconds(word) + timing.word_gap_s)));
}

void SpeedStepsTest::schedule_data()
{
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("effective_wpm");
    QTest::addColumn<int>("step_minutes");
    QTest::addColumn<double>("elapsed_s");
    QTest::addColumn<double>("expected_wpm");
    QTest::addColumn<double>("expected_effective_wpm");
    QTest::addColumn<double>("until_next_s"); // negative: never

    QTest::newRow("no step: one speed") << 20.0 << 0.0 << 0 << 5000.0 << 20.0 << 0.0 << -1.0;
    QTest::newRow("before the first step") << 20.0 << 0.0 << 2 << 100.0 << 20.0 << 0.0 << 20.0;
    QTest::newRow("on the step") << 20.0 << 0.0 << 2 << 120.0 << 21.0 << 0.0 << 120.0;
    // Elapsed time comes from sample counts and may fall a hair short.
    QTest::newRow("a hair before the step counts as on it")
        << 20.0 << 0.0 << 2 << 120.0 - 1e-9 << 21.0 << 0.0 << 120.0;
    QTest::newRow("five steps in") << 20.0 << 0.0 << 1 << 330.0 << 25.0 << 0.0 << 30.0;
    QTest::newRow("the effective speed rises along")
        << 20.0 << 12.0 << 1 << 130.0 << 22.0 << 14.0 << 50.0;
    QTest::newRow("the effective speed never passes the speed")
        << 58.5 << 58.2 << 1 << 150.0 << 60.0 << 60.0 << -1.0;
    QTest::newRow("stops at 60 WPM") << 55.0 << 0.0 << 1 << 3600.0 << 60.0 << 0.0 << -1.0;
    QTest::newRow("a fractional speed tops out at 60")
        << 58.5 << 0.0 << 1 << 60.0 << 59.5 << 0.0 << 60.0;
    QTest::newRow("already at the top: never rises")
        << 60.0 << 0.0 << 1 << 0.0 << 60.0 << 0.0 << -1.0;
}

void SpeedStepsTest::schedule()
{
    QFETCH(double, wpm);
    QFETCH(double, effective_wpm);
    QFETCH(int, step_minutes);
    QFETCH(double, elapsed_s);
    QFETCH(double, expected_wpm);
    QFETCH(double, expected_effective_wpm);
    QFETCH(double, until_next_s);
    const SpeedSchedule schedule(wpm, effective_wpm, step_minutes);
    QCOMPARE(schedule.at(elapsed_s).wpm, expected_wpm);
    QCOMPARE(schedule.at(elapsed_s).effective_wpm, expected_effective_wpm);
    const double until = schedule.until_next_step(elapsed_s);
    if (until_next_s < 0)
        QVERIFY2(until < 0, qPrintable(QString::number(until)));
    else
        QVERIFY2(std::abs(until - until_next_s) < 1e-6, qPrintable(QString::number(until)));
}

void SpeedStepsTest::pieces_data()
{
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("effective_wpm");
    QTest::addColumn<int>("step_minutes");
    QTest::addColumn<int>("pieces"); // -1: as many as the steps it takes

    // 268 units every 7 words: 200 words are 7,657 units. A minute at W WPM
    // holds 50 W units: 1000, 1050, 1100, ... from 20 WPM, 6,750 in six
    // minutes and 8,050 in seven. At 59 WPM the text lasts 156 s.

    QStringList words;
    for (int i = 0; i < 200; ++i)
        words << QStringList{"CQ", "DE", "K1ABC", "<BT>", "TEST", "73", "QRZ?"}.at(i % 7);
    const QString text = words.join(QLatin1Char(' '));
    QTest::newRow("no step: the chapter is one piece") << text << 20.0 << 0.0 << 0 << 1;
    QTest::newRow("a step a minute: seven minutes") << text << 20.0 << 0.0 << 1 << 7;
    QTest::newRow("a step a minute, Farnsworth") << text << 20.0 << 10.0 << 1 << -1;
    QTest::newRow("steps longer than the chapter") << text << 20.0 << 0.0 << 30 << 1;
    QTest::newRow("past the top speed: no more pieces") << text << 59.0 << 0.0 << 1 << 2;
    QTest::newRow("one word") << "PARIS" << 20.0 << 0.0 << 1 << 1;
}

// Plays the planner against audio as long as the timing says (as an ideal
// fist sends it): every word comes once, in order; each piece goes at the
// speed of the minute it starts in; a piece ends with the last word that
// starts before the next step, and the next piece starts on the step or just
// after it.
void SpeedStepsTest::pieces()
{
    QFETCH(QString, chapter);
    QFETCH(double, wpm);
    QFETCH(double, effective_wpm);
    QFETCH(int, step_minutes);
    QFETCH(int, pieces);

    const SpeedSchedule schedule(wpm, effective_wpm, step_minutes);
    SegmentPlanner planner(chapter, schedule);
    QStringList sent;
    double elapsed_s = 0;
    int count = 0;
    double share = 0;
    double previous_wpm = 0;
    while (!planner.finished()) {
        const SegmentPlanner::Segment piece = planner.next(elapsed_s);
        ++count;
        // One step at a time: no minute is skipped.
        if (count > 1)
            QCOMPARE(piece.speeds.wpm, std::min(SpeedSchedule::TOP_WPM, previous_wpm + 1));
        previous_wpm = piece.speeds.wpm;
        QVERIFY(!piece.text.isEmpty());
        QCOMPARE(piece.speeds.wpm, schedule.at(elapsed_s).wpm);
        QCOMPARE(piece.speeds.effective_wpm, schedule.at(elapsed_s).effective_wpm);
        QVERIFY(planner.planned_share() > share);
        share = planner.planned_share();
        QCOMPARE(piece.last, planner.finished());
        const MorseTiming timing =
            MorseTiming::for_speeds(piece.speeds.wpm, piece.speeds.effective_wpm);
        const double step_at = elapsed_s + schedule.until_next_step(elapsed_s);
        const QStringList words = piece.text.split(QLatin1Char(' '));
        double start_s = elapsed_s;
        for (const QString& word : words) {
            // Every word of a piece starts before the step (the first one at
            // least is sent, whatever its length).
            if (schedule.until_next_step(elapsed_s) >= 0 && word != words.first())
                QVERIFY2(start_s < step_at + 1e-9, qPrintable(word));
            start_s += timing.word_seconds(word) + timing.word_gap_s;
        }
        if (!piece.last && schedule.until_next_step(elapsed_s) >= 0)
            QVERIFY2(start_s >= step_at - 1e-9,
                     qPrintable(QStringLiteral("%1 < %2").arg(start_s).arg(step_at)));
        sent += words;
        elapsed_s = start_s;
    }
    QCOMPARE(sent.join(QLatin1Char(' ')), chapter);
    if (pieces >= 0)
        QCOMPARE(count, pieces);
    QCOMPARE(planner.planned_share(), 1.0);
}

QTEST_GUILESS_MAIN(SpeedStepsTest)
#include "speed_steps_test.moc"
