// SPDX-License-Identifier: GPL-3.0-or-later
// The progress database: its layout, what it keeps, and how it behaves when
// the file cannot be used.
#include "progress/sqlite_progress_store.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

namespace {

// Builds a record at a fixed moment plus an offset, so a test can work out the exact time to
// expect back instead of reading the clock. Session, condition and SNR are not set here: the
// session read back is the number given to the store's constructor, and a test that needs a
// condition or SNR sets it on the returned record.
AnswerRecord make_answer(int second, const QString& exercise, const QString& item,
                         const QString& keyed, bool correct, std::optional<int> ms = 300)
{
    AnswerRecord record;
    // Second 0 is 10:00:00 UTC on 17 December 2026, and second 5 is 10:00:05. The first-layout
    // test relies on this base being later than the 09:00 rows it inserts by hand.
    record.at = QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC).addSecs(second);
    record.exercise = exercise;
    record.item = item;
    record.answer = keyed;
    record.correct = correct;
    record.response_ms = ms;
    record.wpm = 18;
    return record;
}

// A second, independent look at the file, as the sqlite3 tool would take it.
class RawDatabase {
  public:
    // Qt keeps connections in a table shared by the whole program, keyed by name. The name is
    // derived from the path, so two of these objects on the same path must not be alive together:
    // the second would replace the first one's connection. An open that fails is not reported here
    // but shows up as a false exec() or an empty value().
    explicit RawDatabase(const QString& path) : name(QStringLiteral("raw-") + path)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        database.open();
    }
    ~RawDatabase()
    {
        // The handle is a temporary that is gone at the end of this statement. removeDatabase()
        // needs that, since Qt warns and breaks queries when a connection is removed while a
        // handle to it still exists.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // Gives the first column of the first row. A failing statement and an empty result both give
    // an invalid QVariant, which reads as 0 or an empty string after conversion.
    QVariant value(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }
    bool exec(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        return query.exec(sql);
    }

  private:
    QString name;
};

} // namespace

// Each test drives a real store on a file in its own temporary folder, then checks the result
// through the store's own queries, through a separate raw connection, or both. Inner braces matter
// throughout: they close one connection before the next one opens the file, or before its bytes
// are read.
class SqliteProgressStoreTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees
    // another's file. Assigning the new folder destroys the previous one along with its contents.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        // Neither "data" nor "kestrun" exists yet. The store has to create them, while a test that
        // prepares the file by other means must call mkpath() first.
        path = dir->filePath(QStringLiteral("data/kestrun/progress.sqlite"));
    }

    void new_file_gets_the_layout()
    {
        {
            SqliteProgressStore store(path, 42);
            QVERIFY2(store.available(), qPrintable(store.failure()));
        }
        RawDatabase raw(path);
        QCOMPARE(raw.value("PRAGMA user_version").toInt(), SqliteProgressStore::SCHEMA_VERSION);
        // WAL mode is recorded in the database file itself, so a fresh connection reports it even
        // though the store that set it has closed.
        QCOMPARE(raw.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        // The count is 1 when the column exists and 0 when the column or the whole table is
        // missing, so a failure names the exact column.
        for (const QString column : {"at", "exercise", "item", "answer", "correct", "response_ms",
                                     "wpm", "session", "condition", "snr_db"})
            QVERIFY2(raw.value(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('answers')"
                                              " WHERE name = '%1'")
                                   .arg(column))
                             .toInt() == 1,
                     qPrintable(column));
    }

    void answers_come_back_as_written()
    {
        SqliteProgressStore store(path, 42);
        store.record(make_answer(0, "game", "K", "R", false, 812));
        store.record(make_answer(1, "trainer", "QTH", "", false, std::nullopt));
        const auto rows = store.answers(QDateTime());
        // QCOMPARE leaves the test on a mismatch, which keeps the indexing below within bounds.
        QCOMPARE(rows.size(), std::size_t{2});
        QCOMPARE(rows[0].at, make_answer(0, "game", "K", "R", false).at);
        QCOMPARE(rows[0].exercise, QStringLiteral("game"));
        QCOMPARE(rows[0].item, QStringLiteral("K"));
        QCOMPARE(rows[0].answer, QStringLiteral("R"));
        QCOMPARE(rows[0].correct, false);
        QCOMPARE(rows[0].response_ms, std::optional<int>(812));
        QCOMPARE(rows[0].wpm, 18);
        QCOMPARE(rows[0].session, qint64{42});
        // A missing response time must come back as missing, not as 0 ms, which would count as a
        // real, very fast answer.
        QVERIFY(!rows[1].response_ms);
        QCOMPARE(rows[1].answer, QString());
        // The time is stored as ISO-8601 UTC text.
        RawDatabase raw(path);
        QCOMPARE(raw.value("SELECT at FROM answers ORDER BY id LIMIT 1").toString(),
                 QStringLiteral("2026-12-17T10:00:00.000Z"));
        QCOMPARE(raw.value("SELECT COUNT(*) FROM answers WHERE response_ms IS NULL").toInt(), 1);
    }

    void answers_outlive_the_run()
    {
        {
            SqliteProgressStore first(path, 1);
            first.record(make_answer(0, "game", "E", "E", true));
        }
        // The second store takes another session number, which shows that old rows keep the
        // session they were written under.
        SqliteProgressStore second(path, 2);
        second.record(make_answer(5, "game", "T", "T", true));
        const auto rows = second.answers(QDateTime());
        QCOMPARE(rows.size(), std::size_t{2});
        QCOMPARE(rows[0].session, qint64{1});
        QCOMPARE(rows[1].session, qint64{2});
    }

    void selections_data()
    {
        QTest::addColumn<int>("since_second"); // -1: no lower bound
        QTest::addColumn<QString>("exercise");
        QTest::addColumn<QString>("items");
        QTest::newRow("everything") << -1 << ""
                                    << "ABCD";
        QTest::newRow("one exercise") << -1 << "game"
                                      << "AC";
        // C lies exactly at second 2, so a strict "later than" comparison would give "D" instead
        // of "CD".
        QTest::newRow("since a moment, inclusive") << 2 << ""
                                                   << "CD";
        QTest::newRow("since and exercise") << 2 << "trainer"
                                            << "D";
        QTest::newRow("after the last") << 10 << ""
                                        << "";
    }

    void selections()
    {
        QFETCH(int, since_second);
        QFETCH(QString, exercise);
        QFETCH(QString, items);
        SqliteProgressStore store(path, 1);
        // Written out of time order: they come back in time order.
        store.record(make_answer(3, "trainer", "D", "", true));
        store.record(make_answer(0, "game", "A", "A", true));
        store.record(make_answer(1, "trainer", "B", "", false));
        store.record(make_answer(2, "game", "C", "E", false));
        const QDateTime since =
            since_second < 0 ? QDateTime() : make_answer(since_second, "", "", "", true).at;
        // Joining the one-letter items checks selection and order in a single comparison: rows
        // returned in the order written would give "DABC", not "ABCD".
        QString found;
        for (const AnswerRecord& row : store.answers(since, exercise))
            found += row.item;
        QCOMPARE(found, items);
    }

    void latest_keeps_the_newest_in_time_order()
    {
        SqliteProgressStore store(path, 1);
        for (int i = 0; i < 10; ++i)
            store.record(make_answer(i, "game", QString(QChar('A' + i)), "", true));
        store.record(make_answer(20, "trainer", "Z", "", true));
        QString found;
        for (const AnswerRecord& row : store.latest("game", 3))
            found += row.item;
        QCOMPARE(found, QStringLiteral("HIJ"));
    }

    void version_zero_file_is_brought_up_to_date()
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            // Creating any table makes a valid database file whose user_version is still SQLite's
            // default of 0.
            RawDatabase raw(path);
            QVERIFY(raw.exec("CREATE TABLE unrelated (x)")); // a file, layout version 0
        }
        SqliteProgressStore store(path, 1);
        QVERIFY2(store.available(), qPrintable(store.failure()));
        store.record(make_answer(0, "game", "E", "E", true));
        QCOMPARE(store.answers(QDateTime()).size(), std::size_t{1});
    }

    // A file of the first layout, as the program wrote it before answers
    // kept their listening conditions: brought up to date in place, its
    // answers kept and marked clean with no SNR, new answers kept with theirs.
    void first_layout_file_is_brought_up_to_date()
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            RawDatabase raw(path);
            QVERIFY(raw.exec("CREATE TABLE answers ("
                             " id INTEGER PRIMARY KEY,"
                             " at TEXT NOT NULL,"
                             " exercise TEXT NOT NULL CHECK (exercise IN ('game', 'trainer')),"
                             " item TEXT NOT NULL,"
                             " answer TEXT NOT NULL DEFAULT '',"
                             " correct INTEGER NOT NULL CHECK (correct IN (0, 1)),"
                             " response_ms INTEGER,"
                             " wpm INTEGER NOT NULL,"
                             " session INTEGER NOT NULL)"));
            QVERIFY(raw.exec("CREATE INDEX answers_by_exercise ON answers (exercise, at)"));
            // Both rows are earlier than anything make_answer() produces, so they come back as
            // rows 0 and 1, with the new answer as row 2.
            QVERIFY(raw.exec("INSERT INTO answers (at, exercise, item, answer, correct,"
                             " response_ms, wpm, session) VALUES"
                             " ('2026-12-17T09:00:00.000Z', 'game', 'K', 'R', 0, 700, 18, 3),"
                             " ('2026-12-17T09:00:01.000Z', 'trainer', 'M', '', 0, NULL, 20, 3)"));
            // This number marks the file as the first layout; without it the file would read as
            // version 0, the case of the test above.
            QVERIFY(raw.exec("PRAGMA user_version=1"));
        }
        {
            SqliteProgressStore store(path, 4);
            QVERIFY2(store.available(), qPrintable(store.failure()));
            AnswerRecord noisy = make_answer(0, "game", "U", "U", true);
            noisy.condition = QStringLiteral("weak");
            noisy.snr_db = 3;
            store.record(noisy);
            const auto rows = store.answers(QDateTime());
            QCOMPARE(rows.size(), std::size_t{3});
            QCOMPARE(rows[0].item, QStringLiteral("K"));
            QCOMPARE(rows[0].answer, QStringLiteral("R"));
            QCOMPARE(rows[0].response_ms, std::optional<int>(700));
            QCOMPARE(rows[0].session, qint64{3});
            for (int old = 0; old < 2; ++old) {
                QCOMPARE(rows[old].condition, QStringLiteral("clean"));
                QVERIFY(!rows[old].snr_db);
            }
            QCOMPARE(rows[2].condition, QStringLiteral("weak"));
            QCOMPARE(rows[2].snr_db, std::optional<double>(3));
        }
        RawDatabase raw(path);
        QCOMPARE(raw.value("PRAGMA user_version").toInt(), SqliteProgressStore::SCHEMA_VERSION);
        // The two old rows hold NULL, while the new one holds 3.
        QCOMPARE(raw.value("SELECT COUNT(*) FROM answers WHERE snr_db IS NULL").toInt(), 2);
        // Opened again: nothing more to bring up to date, nothing lost.
        SqliteProgressStore again(path, 5);
        QVERIFY2(again.available(), qPrintable(again.failure()));
        QCOMPARE(again.answers(QDateTime()).size(), std::size_t{3});
    }

    void unusable_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged: not a database") << "garbage";
        QTest::newRow("damaged: a page torn") << "torn";
        QTest::newRow("made by a newer version") << "newer";
        QTest::newRow("made by the next version") << "next";
        QTest::newRow("folder cannot be made") << "blocked";
    }

    // The program runs on without statistics, the file is left as it was, and
    // the reason is there to show.
    void unusable_files()
    {
        QFETCH(QString, kind);
        // For "blocked" the folder must not exist, because a plain file is about to take the name
        // "data".
        if (kind != "blocked")
            QDir().mkpath(QFileInfo(path).absolutePath());
        if (kind == "garbage") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        } else if (kind == "torn") {
            {
                // Two hundred answers make the file outgrow its first page, and closing the store
                // lets SQLite fold the write-ahead log into the main file. The size check below
                // confirms that a second page is there to overwrite.
                SqliteProgressStore store(path, 1);
                for (int i = 0; i < 200; ++i)
                    store.record(make_answer(i, "game", "E", "E", true));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() >= 8192);
            file.seek(4096); // the whole second page: the table's root
            // Bytes 0 to 4095 stay intact, so the file still has a valid SQLite header and the
            // damage lies only in the table's data.
            file.write(QByteArray(4096, '\xff'));
        } else if (kind == "newer") {
            RawDatabase raw(path);
            QVERIFY(raw.exec("PRAGMA user_version=99"));
        } else if (kind == "next") {
            // The layout after this program's, with answers it cannot read.
            {
                // Starts from a genuine file of the current layout, so that only the added column
                // and the version number set it apart.
                SqliteProgressStore store(path, 1);
                store.record(make_answer(0, "game", "E", "E", true));
            }
            RawDatabase raw(path);
            QVERIFY(raw.exec("ALTER TABLE answers ADD COLUMN band TEXT"));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version=%1")
                                 .arg(SqliteProgressStore::SCHEMA_VERSION + 1)));
        } else {
            // A file where the data folder should be: no folder can be made.
            QFile blocker(dir->filePath(QStringLiteral("data")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Taken before the store touches the file, and after every connection used to prepare it
        // has closed.
        const QByteArray before = read(path);
        SqliteProgressStore store(path, 1);
        QVERIFY(!store.available());
        QVERIFY(!store.failure().isEmpty());
        // Calls on an unavailable store must do nothing and return nothing; the byte comparison at
        // the end also covers this write.
        store.record(make_answer(0, "game", "E", "E", true));
        QVERIFY(store.answers(QDateTime()).empty());
        QVERIFY(store.latest("game", 10).empty());
        if (kind != "blocked")
            QCOMPARE(read(path), before);
    }

    // A failure in the middle of a run (here the table taken away under it)
    // turns the store off and is told once.
    void failure_during_a_run_is_told_once()
    {
        SqliteProgressStore store(path, 1);
        QStringList told;
        store.set_failure_callback([&told](const QString& reason) { told << reason; });
        store.record(make_answer(0, "game", "E", "E", true));
        QVERIFY(told.isEmpty());
        {
            // The drop goes through a second connection while the store is still open, so it
            // depends on the store leaving no write transaction open after record().
            RawDatabase raw(path);
            QVERIFY(raw.exec("DROP TABLE answers"));
        }
        // The first call to meet the missing table. The next record() and the answers() query
        // after it must add no further message, so the list ends with one entry, not three.
        store.record(make_answer(1, "game", "E", "E", true));
        store.record(make_answer(2, "game", "E", "E", true));
        store.answers(QDateTime());
        QCOMPARE(told.size(), 1);
        QVERIFY(!store.available());
    }

  private:
    // A file that cannot be opened reads as an empty array, which is what the "blocked" case gets.
    static QByteArray read(const QString& file_path)
    {
        QFile file(file_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Owns the folder on disk: destroying or replacing it deletes everything the test wrote.
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

// Provides a main() with a QCoreApplication, which Qt needs to load the SQLite driver plugin, and
// without any need for a display.
QTEST_GUILESS_MAIN(SqliteProgressStoreTest)
#include "sqlite_progress_store_test.moc"
