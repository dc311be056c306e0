// SPDX-License-Identifier: GPL-3.0-or-later
// The keying game's rules on their own, with hand-moved clocks and a fixed
// draw: how keyed characters build and judge an answer, which releases count,
// the score, what is kept of each answer and when a Koch lesson is learnt.
#include "support/manual_clock.h"
#include "support/memory_progress_store.h"
#include "training/keying_game.h"
#include "training/koch_course.h"

#include <QTest>

namespace {

// What the answers are judged with: a speed and a lesson, heard in clean
// conditions.
KeyingGame::Conditions at(int wpm, int lesson)
{
    // Fields not set here keep their defaults. A test that needs more, such as heard_in or snr_db,
    // sets them on the returned copy.
    KeyingGame::Conditions conditions;
    conditions.wpm = wpm;
    conditions.lesson = lesson;
    return conditions;
}
// Steps: "pose" asks the next question; "release" opens its input; "old"
// releases the question before it; a code sequence is a character keyed.
// Returns the verdicts, "hit X" / "miss X", in order ("old opened" should a
// retired question's release open the input).
QStringList play(KeyingGame& game, const QStringList& selected, const QStringList& steps)
{
    // Only judged answers and a wrongly opened input are added, so an empty list means that no
    // step led to a verdict.
    QStringList played;
    // Holds the generation from just before the latest "pose". After "pose", "pose" it is the
    // first question's, which is what "old" tries to release.
    int previous = game.generation();
    for (const QString& step : steps) {
        // Made afresh for each step, so a verdict from one step cannot be reported again by the
        // next.
        std::optional<KeyingGame::Verdict> verdict;
        if (step == QLatin1String("pose")) {
            // Must be read before pose(), which replaces the current generation with the new
            // question's.
            previous = game.generation();
            game.pose(selected, false);
        } else if (step == QLatin1String("release")) {
            // open_input() only tells whether the input opened. A character keyed while it was
            // closed is judged by the separate take_pending() call, so such a verdict appears at
            // the "release" step.
            if (game.open_input(game.generation()))
                verdict = game.take_pending(at(20, KochCourse::OFF));
        } else if (step == QLatin1String("old")) {
            if (game.open_input(previous))
                played << QStringLiteral("old opened");
        } else {
            // Any step that is not one of the three words is passed on as a code, the empty string
            // included. No verdict comes back while a group is still incomplete or when the code
            // is dropped.
            verdict = game.take_character(step, at(20, KochCourse::OFF));
        }
        if (verdict)
            played << (verdict->correct ? QStringLiteral("hit ") : QStringLiteral("miss ")) +
                          verdict->answer;
    }
    return played;
}
} // namespace

// Runs the rules without window, sound or real time: each test builds its own game, and most drive
// it through play(). Qt Test uses one object for all the test functions, so the two clocks are
// shared and keep whatever time an earlier test added; checks should therefore rest on differences
// or on the clock's present reading.
class KeyingGameTest : public QObject {
    Q_OBJECT

    ManualClock monotonic{50.0};
    // Counted in seconds since the epoch: a stored answer's date is compared with this reading
    // times 1000.
    ManualClock wall{1.7e9};
    // The first candidate, always.
    KeyingGame make_game()
    {
        // Tests move the clocks after the game is built and expect it to notice, so both members
        // must outlive the game.
        return KeyingGame(monotonic, wall, [](int) { return 0; });
    }

  private slots:
    void keyed_answers_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QString>("answer_so_far");
        QTest::addColumn<bool>("waiting");
        QTest::newRow("a hit") << QStringList{"E"} << QStringList{"pose", "release", "."}
                               << QStringList{"hit E"} << "E" << false;
        QTest::newRow("a miss") << QStringList{"E"} << QStringList{"pose", "release", "-"}
                                << QStringList{"miss T"} << "T" << false;
        // Two of the three letters are in, so there is no verdict yet and the input stays open for
        // the third.
        QTest::newRow("a group is judged at its length")
            << QStringList{"QTH"} << QStringList{"pose", "release", "--.-", "-"} << QStringList{}
            << "QT" << true;
        QTest::newRow("a group keyed whole")
            << QStringList{"QTH"} << QStringList{"pose", "release", "--.-", "-", "...."}
            << QStringList{"hit QTH"} << "QTH" << false;
        QTest::newRow("a code not in the table is dropped, the input stays open")
            << QStringList{"E"} << QStringList{"pose", "release", "........"} << QStringList{} << ""
            << true;
        QTest::newRow("an empty code is nothing")
            << QStringList{"E"} << QStringList{"pose", "release", ""} << QStringList{} << ""
            << true;
        // The "-" replaces the ".-" held before it, so the release judges T against E and gives a
        // miss.
        QTest::newRow("keyed before the input opens: the last one counts once it opens")
            << QStringList{"E"} << QStringList{"pose", ".-", "-", "release"}
            << QStringList{"miss T"} << "T" << false;
        QTest::newRow("keyed before the question is no answer to it")
            << QStringList{"E"} << QStringList{"-", "pose", "release"} << QStringList{} << ""
            << true;
        // The second "pose" retires the first question, so "old" leaves the input closed and the
        // dot that follows is not judged.
        QTest::newRow("the last question's release opens nothing")
            << QStringList{"E"} << QStringList{"pose", "pose", "old", "."} << QStringList{} << ""
            << false;
        // The judged answer stays readable: the later "-" neither extends "E" nor brings a second
        // verdict.
        QTest::newRow("a judged question takes nothing more")
            << QStringList{"E"} << QStringList{"pose", "release", ".", "-"} << QStringList{"hit E"}
            << "E" << false;
    }

    void keyed_answers()
    {
        QFETCH(QStringList, selected);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, verdicts);
        QFETCH(QString, answer_so_far);
        QFETCH(bool, waiting);
        KeyingGame game = make_game();
        // Without start() the game takes no characters, and every row that expects a verdict would
        // fail.
        game.start();
        QCOMPARE(play(game, selected, steps), verdicts);
        QCOMPARE(game.answer_so_far(), answer_so_far);
        QCOMPARE(game.waiting_input(), waiting);
    }

    void nothing_is_taken_before_start()
    {
        KeyingGame game = make_game();
        game.pose({"E"}, false);
        // The input does open here, so the character below is refused because the game is not
        // running, not because the input is closed.
        QVERIFY(game.open_input(game.generation()));
        QVERIFY(!game.take_character(QStringLiteral("."), at(20, KochCourse::OFF)));
        QVERIFY(game.answer_so_far().isEmpty());
    }

    void score_and_streak()
    {
        KeyingGame game = make_game();
        game.start();
        // Two hits, then T keyed for E. The miss sets the streak back from 2 to 0 but takes no
        // points away, leaving 2.
        play(game, {"E"}, {"pose", "release", ".", "pose", "release", ".", "pose", "release", "-"});
        KeyingGame::Score score = game.score();
        QCOMPARE(score.total, 3);
        QCOMPARE(score.hits, 2);
        QCOMPARE(score.errors, 1);
        QCOMPARE(score.streak, 0);
        QCOMPARE(score.points, 2);
        play(game, {"E"}, {"pose", "release", "."});
        QCOMPARE(game.score().streak, 1);
        // START clears the score, the answer and the recent items.
        game.start();
        score = game.score();
        QCOMPARE(score.total + score.hits + score.errors + score.streak + score.points, 0);
        QVERIFY(game.recent_items().isEmpty());
        QVERIFY(game.running());
    }

    // The plain draw avoids the last five items: with the first candidate
    // always taken, six items come round in order.
    void plain_draw_avoids_the_last_five()
    {
        KeyingGame game = make_game();
        game.start();
        const QStringList six{"A", "B", "C", "D", "E", "F"};
        QStringList asked;
        // After A to E only F is not recent; after B to F only A is left, so the seventh question
        // is A and the eighth B.
        for (int i = 0; i < 8; ++i)
            asked << game.pose(six, false);
        QCOMPARE(asked, (QStringList{"A", "B", "C", "D", "E", "F", "A", "B"}));
        // Oldest first: the eight questions end in D, E, F, A, B.
        QCOMPARE(game.recent_items(), (QStringList{"D", "E", "F", "A", "B"}));
        QCOMPARE(game.current_item().value_or(QString()), QStringLiteral("B"));
    }

    void judged_answer_is_kept()
    {
        MemoryProgressStore store;
        KeyingGame game = make_game();
        game.set_progress_store(store);
        game.start();
        game.pose({"K"}, false);
        monotonic.advance(3.0); // the item plays
        QVERIFY(game.open_input(game.generation()));
        // The response time runs from the opening of the input on the monotonic clock: 0.75 s
        // gives 750 ms. The 3 s of playing do not count, nor do the 5 s added to the wall clock,
        // which only dates the row.
        monotonic.advance(0.75);
        wall.advance(5.0);
        KeyingGame::Conditions heard = at(25, KochCourse::OFF);
        heard.heard_in = QStringLiteral("weak");
        heard.snr_db = 3.0;
        QVERIFY(game.take_character(QStringLiteral("-.-"), heard));
        // A failed QCOMPARE leaves the test function, so front() below is not reached on an empty
        // store.
        QCOMPARE(store.kept.size(), std::size_t{1});
        const AnswerRecord& row = store.kept.front();
        QCOMPARE(row.exercise, QStringLiteral("game"));
        QCOMPARE(row.item, QStringLiteral("K"));
        QCOMPARE(row.answer, QStringLiteral("K"));
        QVERIFY(row.correct);
        QCOMPARE(row.response_ms, std::optional<int>(750));
        QCOMPARE(row.wpm, 25);
        QCOMPARE(row.condition, QStringLiteral("weak"));
        QCOMPARE(row.snr_db, std::optional<double>(3.0));
        QCOMPARE(row.at.toMSecsSinceEpoch(), qint64(wall.now() * 1000));
        QCOMPARE(row.at.timeSpec(), Qt::UTC);
    }

    // E missed in every stored answer, T never: E holds 900 of the 1000
    // tickets of the weak-items draw, so the middle ticket is E's.
    void stored_answers_weigh_the_draw()
    {
        MemoryProgressStore store;
        store.keep_game_rounds(10, {"E", "T"}, {"T"});
        // Draws the middle ticket. With equal weights that is the first of T's half; with 900 of
        // 1000 tickets E's, ticket 500 is E's.
        KeyingGame game(monotonic, wall, [](int n) { return n / 2; });
        QCOMPARE(game.pose({"E", "T"}, true), QStringLiteral("T")); // nothing seeded yet
        game.set_progress_store(store);
        QCOMPARE(game.pose({"E", "T"}, true), QStringLiteral("E"));
    }

    void lesson_is_learnt_at_90_percent_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<int>("misses");
        QTest::addColumn<bool>("due");
        // Exactly 90 hits in 100 is enough; 89, in the next row, is not.
        QTest::newRow("10 misses in 100") << 1 << 10 << true;
        QTest::newRow("11 misses in 100") << 1 << 11 << false;
        QTest::newRow("no lesson on") << int(KochCourse::OFF) << 0 << false;
        QTest::newRow("the last lesson") << int(KochCourse::LAST_LESSON) << 0 << false;
    }

    void lesson_is_learnt_at_90_percent()
    {
        QFETCH(int, lesson);
        QFETCH(int, misses);
        QFETCH(bool, due);
        KeyingGame game = make_game();
        game.start();
        // Poses a new question for each answer, because a judged one takes nothing more. If
        // nothing was judged, value_or() supplies a default Verdict.
        auto answer = [&](const QString& code) {
            game.pose({"E"}, false);
            game.open_input(game.generation());
            return game.take_character(code, at(20, lesson)).value_or(KeyingGame::Verdict{});
        };
        // The misses come first, and 99 answers must not make the lesson due, even when all are
        // hits.
        for (int i = 0; i < 99; ++i)
            QVERIFY(
                !answer(i < misses ? QStringLiteral("-") : QStringLiteral(".")).next_lesson_due);
        // The hundredth answer is a hit: with 10 misses that makes 89 + 1 = 90 hits, with 11 it
        // makes 88 + 1 = 89.
        QCOMPARE(answer(QStringLiteral(".")).next_lesson_due, due);
        // A new lesson starts from nothing.
        game.restart_lesson();
        // Were the earlier hundred still counted, the row with 11 misses would climb to 90% during
        // these hits.
        for (int i = 0; i < 99; ++i)
            QVERIFY(!answer(QStringLiteral(".")).next_lesson_due);
    }

    void percentage_data()
    {
        QTest::addColumn<int>("hits");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("expected");
        // With no answers there is nothing to divide by, and the text has no decimal, unlike the
        // "0.0%" of a judged miss.
        QTest::newRow("nothing judged") << 0 << 0 << "0%";
        QTest::newRow("one miss") << 0 << 1 << "0.0%";
        QTest::newRow("one hit") << 1 << 0 << "100.0%";
        QTest::newRow("one in three") << 1 << 2 << "33.3%";
        QTest::newRow("two in three") << 2 << 1 << "66.7%";
        // Sixteenths are exact in binary, so these are true ties: 6.25 goes to 6.2 and 31.25 to
        // 31.2, but 18.75 to 18.8, each to the even digit.
        QTest::newRow("one in sixteen, tie to even down") << 1 << 15 << "6.2%";
        QTest::newRow("three in sixteen, tie to even up") << 3 << 13 << "18.8%";
        QTest::newRow("five in sixteen") << 5 << 11 << "31.2%";
        QTest::newRow("one in eight") << 1 << 7 << "12.5%";
    }

    void percentage()
    {
        QFETCH(int, hits);
        QFETCH(int, errors);
        QFETCH(QString, expected);
        QCOMPARE(KeyingGame::percent_text(hits, errors), expected);
    }
};

QTEST_MAIN(KeyingGameTest)
#include "keying_game_test.moc"
