// SPDX-License-Identifier: GPL-3.0-or-later
#include "watched_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>

// A test that returns early leaves no process behind: one still running is killed and given up to
// 5 seconds to end.
WatchedProcess::~WatchedProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// True means only that the program was launched; whether it is ready has to be seen from its
// output or threads.
bool WatchedProcess::start(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment)
{
    process_.setProcessEnvironment(environment);
    process_.start(program, arguments);
    return process_.waitForStarted(30000);
}

// The 64 rounds bound the loop, so a program that writes without pause cannot keep the caller here
// for good.
void WatchedProcess::read_available()
{
    // Without an event loop the pipes are read only inside a wait: take
    // whatever is there now, without waiting.
    for (int i = 0; i < 64 && process_.waitForReadyRead(0); ++i) {
    }
    partial_ += process_.readAllStandardOutput();
    stderr_ += process_.readAllStandardError();
    // Keep only the tail of the diagnostics: enough to tell what went wrong.
    if (stderr_.size() > 64 * 1024)
        stderr_ = stderr_.right(32 * 1024);
    // Only complete lines are taken; the rest waits in partial_ for the next read. From `{"a":1}`
    // and a line break followed by `{"b"`, one object is added and `{"b"` is kept.
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        const QByteArray line = partial_.left(end).trimmed();
        partial_.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        const QJsonDocument json = QJsonDocument::fromJson(line);
        lines_.append(json.isObject() ? json.object()
                                      : QJsonObject{{"text", QString::fromLocal8Bit(line)}});
    }
}

bool WatchedProcess::wait_for(const std::function<bool(const QList<QJsonObject>&)>& done,
                              int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    // Reading and testing come before the checks for time and exit, so the last output of a
    // program that has ended is still tested, and a limit of 0 still gives one test.
    for (;;) {
        read_available();
        if (done(lines_))
            return true;
        const qint64 left = timeout_ms - clock.elapsed();
        if (left <= 0 || process_.state() == QProcess::NotRunning)
            return false;
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 100)));
    }
}

bool WatchedProcess::wait_for_thread(const QString& name, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    // Linux lists a process's threads here, each with its name in "comm". The kernel keeps at most
    // 15 characters of a name, so a longer one would never match.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid()));
    while (clock.elapsed() < timeout_ms && process_.state() != QProcess::NotRunning) {
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toUtf8())
                return true;
        }
        // Reads its output meanwhile, so its pipe never fills.
        wait_for([](const QList<QJsonObject>&) { return false; }, 20);
    }
    return false;
}

// Looks through all lines read so far, but reads no new ones.
bool WatchedProcess::has_event(const QString& name) const
{
    for (const QJsonObject& line : lines_)
        if (line.value("event").toString() == name)
            return true;
    return false;
}

void WatchedProcess::terminate()
{
    process_.terminate();
}

void WatchedProcess::kill()
{
    process_.kill();
}

bool WatchedProcess::finish(int timeout_ms)
{
    const bool ended = process_.waitForFinished(timeout_ms);
    if (!ended) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Collects what was written just before the end, which no earlier wait has read.
    read_available();
    exit_code_ = process_.exitCode();
    crashed_ = process_.exitStatus() != QProcess::NormalExit;
    return ended;
}
