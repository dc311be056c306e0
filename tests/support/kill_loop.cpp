// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/kill_loop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <csignal>

namespace {

// Integrity and row count, read the way any other program would.
struct FileState {
    QString integrity;
    // Stays -1 when the file can't be opened or counted. The rows added in that round then come
    // out negative, below any confirmed count, so the round fails.
    long long rows = -1;
};

// Runs once the writer is dead. Opening the file and reading it also lets SQLite recover from
// whatever the kill left in its journal, so the answers are judged after recovery.
FileState inspect(const QString& path)
{
    FileState state;
    const QString name = QStringLiteral("kill-loop-check");
    {
        // The inner scope destroys the query and the connection before removeDatabase() below,
        // which Qt requires. The same name can then be registered again on the next kill.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                state.integrity = query.value(0).toString();
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM answers")) && query.next())
                state.rows = query.value(0).toLongLong();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

// The last "written N" line the writer printed.
long long last_confirmed(const QByteArray& output)
{
    // Zero stands for a writer killed before it confirmed anything.
    long long last = 0;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("written "))
            last = line.mid(8).toLongLong();
    }
    return last;
}

} // namespace

KillLoop::Result KillLoop::run(const QString& writer, const QString& database, int kills,
                               unsigned seed)
{
    Result result;
    QRandomGenerator random(seed);
    // Counting starts from zero, so the database must hold no answers at first, or the first round
    // would take them for its own.
    long long before = 0;
    for (int round = 0; round < kills && result.error.isEmpty(); ++round) {
        QProcess process;
        process.start(writer, {database});
        if (!process.waitForStarted(10000)) {
            result.error = QStringLiteral("writer did not start");
            break;
        }
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        // Let it write a while, then kill it wherever it is.
        while (!output.contains("written ") && waited.elapsed() < 20000) {
            // Short waits let the loop recheck both the output and the 20 second limit.
            process.waitForReadyRead(50);
            output += process.readAllStandardOutput();
        }
        // Between 1 ms and just under 60 ms, in microseconds. The seed fixes the sequence of
        // delays, though not where in its work the writer is hit.
        QThread::usleep(static_cast<unsigned long>(random.bounded(1000, 60000)));
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        // The writer must be gone before its file is inspected. The read that follows collects
        // confirmations printed during the sleep, without which too few would count as confirmed.
        process.waitForFinished(10000);
        output += process.readAllStandardOutput();
        ++result.kills;
        const long long confirmed = last_confirmed(output);
        result.confirmed += confirmed;
        const FileState state = inspect(database);
        // The writer's count is compared with this round's rows alone. With 40 rows before and
        // "written 12" as the last line, 52 or 53 rows pass, while 51 means a lost answer and 54
        // one too many.
        const long long added = state.rows - before;
        if (state.integrity != QStringLiteral("ok"))
            result.error = QStringLiteral("kill %1: integrity check says %2")
                               .arg(round + 1)
                               .arg(state.integrity);
        else if (added < confirmed || added > confirmed + 1)
            result.error = QStringLiteral("kill %1: %2 answers confirmed, %3 kept")
                               .arg(round + 1)
                               .arg(confirmed)
                               .arg(added);
        result.unconfirmed_kept += added == confirmed + 1 ? 1 : 0;
        before = state.rows;
        result.stored = state.rows;
    }
    return result;
}
