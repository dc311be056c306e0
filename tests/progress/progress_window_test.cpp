// SPDX-License-Identifier: GPL-3.0-or-later
// The progress database in the real window: the Progress tab fed from it,
// answers of the game reaching it, and a database that cannot be used, which
// the window reports once and otherwise runs on without.
#include "app/main_window.h"
#include "common/clock.h"
#include "decoder/decoder_tab.h"
#include "progress/progress_tab.h"
#include "progress/sqlite_progress_store.h"
#include "support/game_answer.h"
#include "support/game_controls.h"
#include "support/keying_rig.h"
#include "support/progress_controls.h"
#include "support/window_parts.h"
#include "training/jogo_tab.h"
#include "training/treino_auditivo_tab.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A judged answer of the game, right when both texts are the same. It sets no condition and no
// SNR, which the tab counts as clean and without noise.
AnswerRecord game_answer(const QDateTime& at, const QString& item, const QString& keyed, int ms)
{
    AnswerRecord row;
    row.at = at;
    row.exercise = QStringLiteral("game");
    row.item = item;
    row.answer = keyed;
    row.correct = item == keyed;
    row.response_ms = ms;
    row.wpm = 18;
    return row;
}

} // namespace

// Qt Test runs all the slots on one object, so the directory, the rig and both clocks live through
// the whole run. init() empties the directory and the settings before each test, but it does not
// set the clocks back.
class ProgressWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir data;
    // The keying engine driven by hand: no thread runs behind the test.
    KeyingRig rig;
    // A reference, so advancing it moves the very clock that the rig and the window read. Response
    // times are measured on it, while the wall clock dates the answers.
    ManualClock& clock = rig.clock;
    // Seconds since 1970. It stands still unless a test moves it, so "now" is the same moment for
    // the test and for the window.
    ManualClock wall{1.8e9}; // in 2027

    // The place where the window keeps its database once init() has pointed XDG_DATA_HOME at the
    // temporary directory. Tests prepare or read the file here, behind the window's back.
    QString database() const { return data.filePath("kestrun/progress.sqlite"); }
    Platform platform() { return Platform{rig.paddle, rig.audio, clock, wall}; }
    QDateTime now() const
    {
        // The wall clock counts seconds and QDateTime takes milliseconds: 1.8e9 s becomes 15
        // January 2027, 08:00 UTC.
        return QDateTime::fromMSecsSinceEpoch(qint64(wall.now() * 1000), Qt::UTC);
    }

    // A file where the database should be that is no database at all.
    bool damage_database() const
    {
        // init() leaves an empty data directory, so the folder for the file has to be made before
        // the file can be opened.
        QDir().mkpath(QFileInfo(database()).absolutePath());
        QFile file(database());
        // The content matters: SQLite takes an empty file for a new database, whereas 4096 bytes
        // without its header are turned down as no database.
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'x')) == 4096;
    }

    // Rows of the answers table that meet a condition, read as the sqlite3
    // tool would.
    int count_rows(const char* condition) const
    {
        // Stays at -1 when the file cannot be opened or the query fails, so that a fault is not
        // mistaken for a count of 0.
        int rows = -1;
        {
            // The inner block makes sure that the query and the handle are gone before
            // removeDatabase(), which otherwise warns that the connection is still in use. The
            // connection has its own name and so leaves the window's alone.
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "count");
            raw.setDatabaseName(database());
            if (raw.open()) {
                QSqlQuery query(raw);
                // The condition is joined into the statement as it stands, so it has to be valid
                // SQL with its own quotes.
                if (query.exec(QStringLiteral("SELECT COUNT(*) FROM answers WHERE ") +
                               QLatin1String(condition)) &&
                    query.next())
                    rows = query.value(0).toInt();
            }
            raw.close();
        }
        QSqlDatabase::removeDatabase("count");
        return rows;
    }

    // Runs the engine until the trainer's item has been played.
    void play_to_the_end(const TreinoAuditivoTab& trainer)
    {
        // No engine thread runs here, so sound moves on only through rig.step(). The limit of 2000
        // blocks turns a sound that never ends into a failed check instead of a hang.
        for (int block = 0; block < 2000 && trainer.sound_playing() != 0; ++block)
            rig.step();
        QCOMPARE(trainer.sound_playing(), quint32(0));
    }

  private slots:
    void init()
    {
        // Settings are kept outside the temporary directory, so a choice saved by an earlier test
        // or run would otherwise reach the next window.
        QSettings(QStringLiteral("Varnholt"), QStringLiteral("Quorvel")).clear();
        QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel")).clear();
        // Must come before the removal below: a QTemporaryDir that could not be made has an empty
        // path, and QDir takes an empty path for the working directory, which would then be
        // deleted.
        QVERIFY(data.isValid());
        // Has to be set before a window is made, as the window looks up its data directory through
        // it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        // This removes the directory itself along with its contents, hence the mkpath() after it.
        QDir(data.path()).removeRecursively();
        QDir().mkpath(data.path());
    }

    void progress_tab_shows_the_stored_answers()
    {
        {
            // The block closes this store before the window opens the same file.
            SqliteProgressStore store(database(), 7);
            // Two weeks ago: all time only.
            store.record(game_answer(now().addDays(-14), "K", "R", 900));
            store.record(game_answer(now().addDays(-14), "K", "R", 900));
            store.record(game_answer(now().addDays(-1), "K", "K", 500));
            store.record(game_answer(now().addDays(-1), "M", "M", 400));
            store.record(game_answer(now().addDays(-1), "M", "N", 700));
        }
        MainWindow window(platform(), true, nullptr, &rig.station);
        const WindowParts parts(window);
        QCOMPARE(parts.tabs()->indexOf(parts.progress_tab()), 4);
        QCOMPARE(parts.tabs()->tabText(4), QStringLiteral("Progress"));
        window.show();
        // The tab is chosen after all answers are stored, so what it reads includes the five of
        // them.
        parts.tabs()->setCurrentIndex(4); // shown: read afresh
        const ProgressControls tab(*parts.progress_tab());
        QCOMPARE(tab.notice_label->text(), QString());
        QCOMPARE(tab.items_table->rowCount(), 2);
        const auto cell = [](QTableWidget* table, int row, int column) {
            return table->item(row, column)->text();
        };
        // K: 1 of 1 this week, 1 of 3 in all; medians 500 and 900 ms.
        QCOMPARE(cell(tab.items_table, 0, 0), QStringLiteral("K"));
        QCOMPARE(cell(tab.items_table, 0, 1), QStringLiteral("100.0%"));
        QCOMPARE(cell(tab.items_table, 0, 2), QStringLiteral("33.3%"));
        QCOMPARE(cell(tab.items_table, 0, 3), QStringLiteral("500 ms"));
        // The median counts misses as well: K's times are 900, 900 and 500, and the middle one is
        // 900. Its only hit took 500 ms.
        QCOMPARE(cell(tab.items_table, 0, 4), QStringLiteral("900 ms"));
        QCOMPARE(cell(tab.items_table, 0, 5), QStringLiteral("3"));
        // K keyed as R and M keyed as N. The two equal misses of K make one row with a count of 2.
        QCOMPARE(tab.confusions_table->rowCount(), 2);
        QCOMPARE(cell(tab.confusions_table, 0, 1), QStringLiteral("R"));
        QCOMPARE(cell(tab.confusions_table, 0, 2), QStringLiteral("2"));
        // The five answers span two weeks but were recorded through one store and for one
        // exercise, so they form a single session. Two of the five are right, one K and one M: 40
        // %.
        QCOMPARE(tab.sessions_table->rowCount(), 1);
        QCOMPARE(cell(tab.sessions_table, 0, 2), QStringLiteral("5"));
        QCOMPARE(cell(tab.sessions_table, 0, 3), QStringLiteral("40.0%"));
        auto bars = tab.items_chart->chart()->series();
        QCOMPARE(bars.size(), 1);
        const auto sets = qobject_cast<QBarSeries*>(bars.front())->barSets();
        // Two sets of bars with one bar for each item, K first. The second set holds the all-time
        // accuracy, unrounded: 100 / 3, where the table shows 33.3%.
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets[0]->count(), 2);
        QCOMPARE(sets[1]->at(0), 100.0 / 3);
        QCOMPARE(tab.daily_chart->chart()->series().size(), 1);
    }

    // Accuracy by listening condition and by SNR, of the exercise chosen:
    // the answers kept before conditions were count as clean, with no noise.
    void progress_tab_shows_accuracy_by_condition_and_snr()
    {
        {
            SqliteProgressStore store(database(), 7);
            store.record(game_answer(now().addDays(-3), "K", "K", 500)); // clean
            AnswerRecord weak = game_answer(now().addDays(-2), "K", "R", 900);
            weak.condition = QStringLiteral("weak");
            weak.snr_db = 3;
            store.record(weak);
            // The same record is changed and stored again. The verdict has to be set by hand along
            // with the answer, since game_answer() worked it out only once.
            weak.correct = true;
            weak.answer = QStringLiteral("K");
            // Rounds to 5 dB and so joins the answer at 3 dB in the bucket 1–5: two answers, one
            // of them right.
            weak.snr_db = 4.6;
            store.record(weak);
            AnswerRecord contest = game_answer(now().addDays(-1), "M", "M", 600);
            contest.condition = QStringLiteral("contest");
            contest.snr_db = -2;
            store.record(contest);
            // A copy of the contest answer, still a hit, moved to the trainer, to fading and to 15
            // dB. It is the only answer that the game's filter further down takes away.
            AnswerRecord heard = contest;
            heard.exercise = QStringLiteral("trainer");
            heard.condition = QStringLiteral("fading");
            heard.snr_db = 15;
            store.record(heard);
        }
        MainWindow window(platform(), true, nullptr, &rig.station);
        const WindowParts parts(window);
        window.show();
        parts.tabs()->setCurrentIndex(4);
        const ProgressControls tab(*parts.progress_tab());
        // Joins the cells of each row to one line, so a whole table is compared at once. Every
        // cell must have an item, as item() gives a null pointer for one never set.
        const auto rows = [](QTableWidget* table) {
            QStringList lines;
            for (int row = 0; row < table->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < table->columnCount(); ++column)
                    cells << table->item(row, column)->text();
                lines << cells.join(QStringLiteral(" | "));
            }
            return lines;
        };
        // Clean leads and the others follow by their keys: contest, fading, weak. The tab shows a
        // name for each, such as "Weak signal" for weak.
        QCOMPARE(rows(tab.conditions_table),
                 (QStringList{"Clean | 1 | 100.0%", "Contest | 1 | 100.0%", "Fading | 1 | 100.0%",
                              "Weak signal | 2 | 50.0%"}));
        // Only buckets with answers get a row, so 6–10 dB and above 20 dB are missing.
        QCOMPARE(rows(tab.snr_table), (QStringList{QStringLiteral("\u2264 0 dB | 1 | 100.0%"),
                                                   QStringLiteral("1\u20135 dB | 2 | 50.0%"),
                                                   QStringLiteral("11\u201320 dB | 1 | 100.0%"),
                                                   "No noise | 1 | 100.0%"}));
        QCOMPARE(tab.conditions_table->horizontalHeaderItem(0)->text(),
                 QStringLiteral("Condition"));
        QCOMPARE(tab.snr_table->horizontalHeaderItem(0)->text(), QStringLiteral("SNR"));
        // The game's alone.
        tab.exercise_combo->setCurrentIndex(tab.exercise_combo->findData(QStringLiteral("game")));
        QCOMPARE(
            rows(tab.conditions_table),
            (QStringList{"Clean | 1 | 100.0%", "Contest | 1 | 100.0%", "Weak signal | 2 | 50.0%"}));
        // The trainer's answer was alone in 11–20 dB, so that row goes and three remain.
        QCOMPARE(rows(tab.snr_table).size(), 3);
    }

    // The game's judged answers reach the file, and the tab shows them when
    // it is shown again.
    void game_answers_reach_the_database()
    {
        MainWindow window(platform(), true, nullptr, &rig.station);
        const WindowParts parts(window);
        JogoTab& game = *parts.jogo_tab();
        game.start_game();
        // From here the game takes an answer. The clock is moved on only after this, so the 0.6 s
        // count as response time and appear as 600 ms in the file.
        game.release_input(game.rules().generation());
        clock.advance(0.6);
        key_game_answer(game, *game.rules().current_item());
        // Here the tab is chosen while the window is still hidden, so showing the window is what
        // brings it up, with the answer just stored.
        parts.tabs()->setCurrentIndex(4);
        window.show();
        QCOMPARE(ProgressControls(*parts.progress_tab()).items_table->rowCount(), 1);
        // A second connection reads the file while the window still has it open, so what it finds
        // has really been written and is not just held in the window.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "look");
        raw.setDatabaseName(database());
        QVERIFY(raw.open());
        QSqlQuery query(raw);
        QVERIFY(query.exec("SELECT exercise, correct, response_ms FROM answers") && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("game"));
        QCOMPARE(query.value(1).toInt(), 1);
        QCOMPARE(query.value(2).toInt(), 600);
        // The query and then the handle are emptied by hand, because removeDatabase() wants no
        // user of the connection left and there is no inner block here to end their lives.
        query = QSqlQuery();
        raw.close();
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase("look");
    }

    void damaged_database_is_reported_once()
    {
        // The file must be damaged before the window is made, since the window opens the database
        // as it is built.
        QVERIFY(damage_database());
        MainWindow window(platform(), true, nullptr, &rig.station);
        const WindowParts parts(window);
        const QString message = parts.statistics_label()->full_text();
        QVERIFY2(message.startsWith("Statistics off: the progress database cannot be used"),
                 qPrintable(message));
        // Emptied so that a second report would be seen: if the text is still empty after the next
        // answer, nothing was said again.
        parts.statistics_label()->set_full_text(QString());
        // The game runs on; its answers go nowhere and nothing is said again.
        JogoTab& game = *parts.jogo_tab();
        game.start_game();
        game.release_input(game.rules().generation());
        key_game_answer(game, *game.rules().current_item());
        // The hit is counted on screen although it cannot be stored: the game does not depend on
        // the database.
        QCOMPARE(GameControls(game).hit_label->text(), QStringLiteral("1"));
        QCOMPARE(parts.statistics_label()->full_text(), QString());
        parts.tabs()->setCurrentIndex(4);
        window.show();
        QCOMPARE(ProgressControls(*parts.progress_tab()).notice_label->text(),
                 QStringLiteral("No statistics: the progress database cannot be used."));
        QCOMPARE(ProgressControls(*parts.progress_tab()).items_table->rowCount(), 0);
    }

    // A revealed item has no answer: it is kept as an empty one, and the
    // statistics stay on for everything after it, the game's answers too.
    void the_trainers_revealed_items_are_kept_and_statistics_stay_on()
    {
        MainWindow window(platform(), true, nullptr, &rig.station);
        const WindowParts parts(window);
        TreinoAuditivoTab& trainer = *parts.auditivo_tab();
        parts.tabs()->setCurrentIndex(1);
        // Each round shows the answer without any having been keyed, which gives three misses with
        // an empty answer.
        for (int i = 0; i < 3; ++i) {
            trainer.new_character();
            play_to_the_end(trainer);
            trainer.show_answer();
        }
        JogoTab& game = *parts.jogo_tab();
        game.start_game();
        for (int i = 0; i < 2; ++i) {
            game.release_input(game.rules().generation());
            key_game_answer(game, *game.rules().current_item());
            game.next_question();
        }
        // An empty label means that the window reported neither a refusal nor a failure for the
        // five answers.
        QCOMPARE(parts.statistics_label()->full_text(), QString());
        // In SQL a NULL is not equal to '', so this counts only answers stored as empty text.
        QCOMPARE(count_rows("answer = '' AND exercise = 'trainer' AND correct = 0"), 3);
        QCOMPARE(count_rows("exercise = 'game' AND correct = 1"), 2);
    }

    // A row the database's own rules turn away (here a trigger refuses the
    // game's) is said once and skipped; the statistics stay on.
    void a_refused_answer_is_told_once_and_the_rest_are_kept()
    {
        {
            // Opened and closed just to create the answers table, which the trigger below needs.
            SqliteProgressStore store(database(), 7);
            QVERIFY(store.available());
        }
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "refuse");
            raw.setDatabaseName(database());
            QVERIFY(raw.open());
            // RAISE(ABORT) undoes the insert and hands its text back as the error, which is how
            // "no game answers here" gets into the message checked below. Answers of other
            // exercises do not meet the WHEN clause and pass.
            QVERIFY(QSqlQuery(raw).exec(
                "CREATE TRIGGER no_game BEFORE INSERT ON answers WHEN NEW.exercise = 'game' "
                "BEGIN SELECT RAISE(ABORT, 'no game answers here'); END"));
            raw.close();
        }
        QSqlDatabase::removeDatabase("refuse");
        MainWindow window(platform(), true, nullptr, &rig.station);
        const WindowParts parts(window);
        JogoTab& game = *parts.jogo_tab();
        game.start_game();
        game.release_input(game.rules().generation());
        key_game_answer(game, *game.rules().current_item());
        const QString told = parts.statistics_label()->full_text();
        QVERIFY2(told.startsWith("An answer was not stored") &&
                     told.contains("no game answers here"),
                 qPrintable(told));
        // Emptied so that the second refused answer, keyed next, would show if it were reported
        // again.
        parts.statistics_label()->set_full_text(QString());
        game.next_question();
        game.release_input(game.rules().generation());
        key_game_answer(game, *game.rules().current_item());
        QCOMPARE(parts.statistics_label()->full_text(), QString());
        // The trainer's answer comes after two refusals. That it is stored shows the refusals did
        // not turn the statistics off.
        parts.auditivo_tab()->new_character();
        play_to_the_end(*parts.auditivo_tab());
        parts.auditivo_tab()->show_answer();
        QCOMPARE(count_rows("exercise = 'trainer'"), 1);
        QCOMPARE(count_rows("exercise = 'game'"), 0);
        QCOMPARE(parts.statistics_label()->full_text(), QString());
    }

    // The reason and the path are long: the status bar shows what fits and
    // the whole text on hover.
    void statistics_off_is_cut_to_the_status_bar_with_the_whole_text_on_hover()
    {
        QVERIFY(damage_database());
        MainWindow window(platform(), true, nullptr, &rig.station);
        const WindowParts parts(window);
        window.show();
        // The text is cut to the label's width, which is settled only when the window has been
        // laid out and is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ElidedLabel* label = parts.statistics_label();
        const QString whole = label->full_text();
        QVERIFY(whole.startsWith("Statistics off: the progress database cannot be used ("));
        QCOMPARE(label->toolTip(), whole);
        QVERIFY(label->isVisible());
        // Beside the paddle, audio, DOT/DASH, language and About fields.
        QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        // Without its last character, the ellipsis, the shown text must be the beginning of the
        // whole one: it is cut at the end, not in the middle.
        QVERIFY(whole.startsWith(label->text().chopped(1)));
        // The label's corner is turned into the status bar's coordinates first, as rect() is given
        // in those.
        QVERIFY(window.statusBar()->rect().contains(
            QRect(label->mapTo(window.statusBar(), QPoint(0, 0)), label->size())));
    }

    void failure_during_the_run_is_reported_once()
    {
        MainWindow window(platform(), true, nullptr, &rig.station);
        const WindowParts parts(window);
        // The database is sound when the window opens, so the report below can only come from what
        // happens afterwards.
        QCOMPARE(parts.statistics_label()->full_text(), QString());
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "break");
            raw.setDatabaseName(database());
            QVERIFY(raw.open());
            // Dropped through another connection while the window runs, so the next answer finds
            // no table. Unlike a row turned away by a trigger, this turns the statistics off.
            QVERIFY(QSqlQuery(raw).exec("DROP TABLE answers"));
            raw.close();
        }
        QSqlDatabase::removeDatabase("break");
        JogoTab& game = *parts.jogo_tab();
        game.start_game();
        game.release_input(game.rules().generation());
        key_game_answer(game, *game.rules().current_item());
        QVERIFY(parts.statistics_label()->full_text().startsWith("Statistics off"));
        parts.statistics_label()->set_full_text(QString());
        game.next_question();
        game.release_input(game.rules().generation());
        key_game_answer(game, *game.rules().current_item());
        QCOMPARE(parts.statistics_label()->full_text(), QString());
        // Both answers count in the game, the one that met the failure and the one after it.
        QCOMPARE(GameControls(game).hit_label->text(), QStringLiteral("2"));
    }
};

// These tests build real widgets and so need a full QApplication, unlike the tests of the stores
// and the statistics.
QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
