// SPDX-License-Identifier: GPL-3.0-or-later
// The Koch course's lessons and when a lesson counts as learnt.
#include "training/koch_course.h"
#include "training/lesson_progress.h"
#include "training/training_morse.h"

#include <QSet>
#include <QTest>

// Answers given in order: runs of (count, correct).
using Runs = QList<QPair<int, bool>>;

// Checks which characters the lessons of the Koch course hold, and when a run of answers makes a
// lesson count as passed. The character tests compare the list for a lesson number with a
// written-out one, then check the full course for repeats and for characters without a Morse code.
// The progress tests feed answers one by one into a LessonProgress and read its verdict, its hits
// and its number of answers.
class KochCourseTest : public QObject {
    Q_OBJECT
  private slots:
    void lesson_characters_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("off") << 0 << QStringList{};
        QTest::newRow("below off") << -3 << QStringList{};
        // Lesson n holds n + 1 characters, since the first one brings two: lesson 4 gives 5,
        // lesson 40 gives 41.
        QTest::newRow("first lesson: two characters") << 1 << QStringList{"K", "M"};
        QTest::newRow("lesson 4") << 4 << QStringList{"K", "M", "U", "R", "E"};
        QTest::newRow("lesson 13 reaches the full stop")
            << 13
            << QStringList{"K", "M", "U", "R", "E", "S", "N", "A", "P", "T", "L", "W", "I", "."};
        QTest::newRow("lesson 40: the whole course")
            << 40
            << QStringList{"K", "M", "U", "R", "E", "S", "N", "A", "P", "T", "L", "W", "I", ".",
                           "J", "Z", "=", "F", "O", "Y", ",", "V", "G", "5", "/", "Q", "9", "2",
                           "H", "3", "8", "B", "?", "4", "7", "C", "1", "D", "6", "0", "X"};
        // The row before pins the full list for lesson 40, so this one only has to show that a
        // larger number yields the same list.
        QTest::newRow("beyond the last lesson") << 99 << KochCourse::characters(40);
    }

    void lesson_characters()
    {
        QFETCH(int, lesson);
        QFETCH(QStringList, expected);
        QCOMPARE(KochCourse::characters(lesson), expected);
    }

    // Every character of the course can be played and keyed back, and none
    // comes twice (a repeat would make a lesson add nothing).
    void course_characters_are_distinct_training_characters()
    {
        const QStringList all = KochCourse::characters(KochCourse::LAST_LESSON);
        // The set folds repeats together, so a character listed twice would make it smaller than
        // the list.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
        for (const QString& character : all)
            QVERIFY2(training_morse::code_for(character), qPrintable(character));
    }

    void lesson_passes_data()
    {
        QTest::addColumn<Runs>("runs");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<int>("hits");
        QTest::newRow("90 of 100") << Runs{{10, false}, {90, true}} << true << 90;
        QTest::newRow("89 of 100") << Runs{{11, false}, {89, true}} << false << 89;
        // 99 hits are more than the 90 that pass elsewhere, yet the verdict waits until 100
        // answers are in.
        QTest::newRow("99 answers, all hits: window not full") << Runs{{99, true}} << false << 99;
        QTest::newRow("early misses slide out") << Runs{{30, false}, {100, true}} << true << 100;
        // After 111 answers the window holds the last 100: the first 11 hits have dropped out,
        // leaving 89 hits and 11 misses.
        QTest::newRow("late misses pull it below") << Runs{{100, true}, {11, false}} << false << 89;
        QTest::newRow("misses spread through the window")
            << Runs{{45, true}, {5, false}, {45, true}, {5, false}} << true << 90;
    }

    void lesson_passes()
    {
        QFETCH(Runs, runs);
        QFETCH(bool, passed);
        QFETCH(int, hits);
        LessonProgress progress;
        for (const auto& [count, correct] : runs)
            for (int i = 0; i < count; ++i)
                progress.record(correct);
        QCOMPARE(progress.passed(), passed);
        QCOMPARE(progress.hits(), hits);
        QVERIFY(progress.answers() <= LessonProgress::WINDOW);
    }

    void reset_starts_the_lesson_afresh()
    {
        LessonProgress progress;
        for (int i = 0; i < 100; ++i)
            progress.record(true);
        QVERIFY(progress.passed());
        progress.reset();
        QCOMPARE(progress.answers(), 0);
        QCOMPARE(progress.hits(), 0);
        // One answer short of a full window: had reset() left old answers behind, these 99 hits
        // would pass at once.
        for (int i = 0; i < 99; ++i)
            progress.record(true);
        QVERIFY(!progress.passed());
    }
};

QTEST_GUILESS_MAIN(KochCourseTest)
#include "koch_course_test.moc"
