// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/sqlite_progress_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <cmath>

namespace {

// Each step brings the layout from version index to index + 1.
const QStringList& upgrade_steps()
{
    static const QStringList steps = {
        QStringLiteral("CREATE TABLE answers ("
                       " id INTEGER PRIMARY KEY,"
                       " at TEXT NOT NULL,"
                       " exercise TEXT NOT NULL CHECK (exercise IN ('game', 'trainer')),"
                       " item TEXT NOT NULL,"
                       " answer TEXT NOT NULL DEFAULT '',"
                       " correct INTEGER NOT NULL CHECK (correct IN (0, 1)),"
                       " response_ms INTEGER,"
                       " wpm INTEGER NOT NULL,"
                       " session INTEGER NOT NULL);"
                       "CREATE INDEX answers_by_exercise ON answers (exercise, at)"),
        // The listening conditions: the answers kept before them were all
        // heard clean, with no noise to measure an SNR against.
        QStringLiteral("ALTER TABLE answers ADD COLUMN condition TEXT NOT NULL DEFAULT 'clean';"
                       "ALTER TABLE answers ADD COLUMN snr_db REAL"),
    };
    return steps;
}

const QString COLUMNS = QStringLiteral(
    "at, exercise, item, answer, correct, response_ms, wpm, session, condition, snr_db");

// Fixed width and always UTC, so the text sorts as the time does. A time
// with no such text (not valid, or outside the years 1 to 9999) comes out
// null, which the NOT NULL column refuses.
QString iso_utc(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// Qt binds a null text as SQL NULL, which the NOT NULL columns refuse; an
// empty text (a revealed item has no answer) is an empty text.
QVariant text_value(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// SQLite's result codes for what one row breaks (a constraint, a value too
// big or of the wrong type), as against the file or the disk failing. The
// low byte is the primary code whether or not extended codes are on.
bool refused_row(const QSqlError& error)
{
    constexpr int SQLITE_TOOBIG = 18;
    constexpr int SQLITE_CONSTRAINT = 19;
    constexpr int SQLITE_MISMATCH = 20;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == SQLITE_TOOBIG || code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH);
}

} // namespace

SqliteProgressStore::SqliteProgressStore(const QString& path, qint64 session)
    : connection(QStringLiteral("progress-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      session_id(session)
{
    usable = open(path) && upgrade();
    if (!usable)
        return;
    insert = std::make_unique<QSqlQuery>(QSqlDatabase::database(connection, false));
    if (!insert->prepare(QStringLiteral("INSERT INTO answers (") + COLUMNS +
                         QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        fail(insert->lastError().text());
}

SqliteProgressStore::~SqliteProgressStore()
{
    insert.reset();
    {
        QSqlDatabase database = QSqlDatabase::database(connection, false);
        if (database.isOpen())
            database.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

QString SqliteProgressStore::default_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kestrun/progress.sqlite");
}

bool SqliteProgressStore::open(const QString& path)
{
    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath())) {
        fail(QStringLiteral("cannot create ") + file.absolutePath());
        return false;
    }
    // The log and index files beside the database need the folder, and the
    // file itself must take writes: checked here rather than at the first answer.
    if (!QFileInfo(file.absolutePath()).isWritable() || (file.exists() && !file.isWritable())) {
        fail(QStringLiteral("cannot write ") + path);
        return false;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    database.setDatabaseName(path);
    if (!database.open()) {
        fail(database.lastError().text());
        return false;
    }
    // A damaged file fails here (it is not a database) or in the check.
    if (pragma(QStringLiteral("PRAGMA quick_check")) != QStringLiteral("ok")) {
        if (failure_reason.isEmpty())
            fail(QStringLiteral("damaged database ") + path);
        return false;
    }
    return true;
}

bool SqliteProgressStore::upgrade()
{
    // Looked at before anything is written: a newer program's file stays as it is.
    bool ok = false;
    const int version = pragma(QStringLiteral("PRAGMA user_version")).toInt(&ok);
    if (!ok)
        return false;
    const int steps = static_cast<int>(upgrade_steps().size());
    if (version > steps) {
        fail(QStringLiteral("database made by a newer version (layout %1)").arg(version));
        return false;
    }
    // Write-ahead logging: a kill mid-write leaves the last answer out, never
    // a damaged file. NORMAL syncs at checkpoints only, so a write is quick;
    // a power cut may lose the latest answers but still not damage the file.
    // Another copy of the program may be writing: wait a little, never long.
    const bool logged = pragma(QStringLiteral("PRAGMA journal_mode=WAL"))
                            .compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
    if (!logged || !run(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !run(QStringLiteral("PRAGMA busy_timeout=250"))) {
        if (failure_reason.isEmpty())
            fail(QStringLiteral("cannot switch to write-ahead logging"));
        return false;
    }
    QSqlDatabase database = QSqlDatabase::database(connection, false);
    for (int from = version; from < steps; ++from) {
        if (!database.transaction()) {
            fail(database.lastError().text());
            return false;
        }
        bool done = true;
        for (const QString& statement : upgrade_steps().at(from).split(QLatin1Char(';')))
            done = done && run(statement);
        done = done && run(QStringLiteral("PRAGMA user_version=%1").arg(from + 1));
        if (!done || !database.commit()) {
            database.rollback();
            if (failure_reason.isEmpty())
                fail(database.lastError().text());
            return false;
        }
    }
    return true;
}

bool SqliteProgressStore::run(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (query.exec(statement))
        return true;
    fail(query.lastError().text());
    return false;
}

QString SqliteProgressStore::pragma(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (!query.exec(statement) || !query.next()) {
        fail(query.lastError().text());
        return QString();
    }
    return query.value(0).toString();
}

void SqliteProgressStore::fail(const QString& reason) const
{
    const bool first = failure_reason.isEmpty();
    usable = false;
    if (!first)
        return;
    failure_reason = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    if (on_failure)
        on_failure(failure_reason);
}

void SqliteProgressStore::record(const AnswerRecord& answer)
{
    if (!usable)
        return;
    // SQLite would keep a NaN as no SNR at all and an infinity as a number
    // no statistics can place: neither is an SNR anyone measured.
    if (answer.snr_db && !std::isfinite(*answer.snr_db)) {
        report_refusal(QStringLiteral("SNR is not a number: ") + QString::number(*answer.snr_db));
        return;
    }
    insert->bindValue(0, iso_utc(answer.at));
    insert->bindValue(1, answer.exercise);
    insert->bindValue(2, text_value(answer.item));
    insert->bindValue(3, text_value(answer.answer));
    insert->bindValue(4, answer.correct ? 1 : 0);
    insert->bindValue(5, answer.response_ms ? QVariant(*answer.response_ms) : QVariant());
    insert->bindValue(6, answer.wpm);
    insert->bindValue(7, session_id);
    insert->bindValue(8, answer.condition.isEmpty() ? ProgressStore::CLEAN : answer.condition);
    insert->bindValue(9, answer.snr_db ? QVariant(*answer.snr_db) : QVariant());
    // One statement outside a transaction is its own transaction: committed
    // whole or not at all. A row the table's rules refuse is that row's
    // fault, not the file's: it is skipped and the store stays on.
    if (insert->exec())
        return;
    const QSqlError error = insert->lastError();
    if (refused_row(error))
        report_refusal(error.text());
    else
        fail(error.text());
}

std::vector<AnswerRecord> SqliteProgressStore::answers(const QDateTime& since,
                                                       const QString& exercise) const
{
    if (!usable)
        return {};
    QSqlQuery query(QSqlDatabase::database(connection, false));
    QString sql =
        QStringLiteral("SELECT ") + COLUMNS + QStringLiteral(" FROM answers WHERE at >= ?");
    if (!exercise.isEmpty())
        sql += QStringLiteral(" AND exercise = ?");
    sql += QStringLiteral(" ORDER BY at, id");
    query.prepare(sql);
    // Every stored time sorts after "0", the floor when there is no lower bound.
    query.addBindValue(since.isValid() ? iso_utc(since) : QStringLiteral("0"));
    if (!exercise.isEmpty())
        query.addBindValue(exercise);
    return select(query);
}

std::vector<AnswerRecord> SqliteProgressStore::latest(const QString& exercise, int limit) const
{
    if (!usable)
        return {};
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QStringLiteral("SELECT * FROM (SELECT ") + COLUMNS +
                  QStringLiteral(", id FROM answers WHERE exercise = ? ORDER BY at DESC, id DESC"
                                 " LIMIT ?) ORDER BY at, id"));
    query.addBindValue(exercise);
    query.addBindValue(limit);
    return select(query);
}

std::vector<AnswerRecord> SqliteProgressStore::select(QSqlQuery& query) const
{
    std::vector<AnswerRecord> rows;
    query.setForwardOnly(true);
    if (!query.exec()) {
        fail(query.lastError().text());
        return rows;
    }
    while (query.next()) {
        AnswerRecord row;
        row.at = QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs);
        row.exercise = query.value(1).toString();
        row.item = query.value(2).toString();
        row.answer = query.value(3).toString();
        row.correct = query.value(4).toInt() != 0;
        if (!query.value(5).isNull())
            row.response_ms = query.value(5).toInt();
        row.wpm = query.value(6).toInt();
        row.session = query.value(7).toLongLong();
        row.condition = query.value(8).toString();
        if (!query.value(9).isNull())
            row.snr_db = query.value(9).toDouble();
        rows.push_back(row);
    }
    return rows;
}
