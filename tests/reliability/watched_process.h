// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>

// A program run by a test, whose standard output is read as it comes, one
// JSON object per line (other lines are kept as {"text": line}). The test
// waits for lines it expects, with a time limit, without an event loop.
class WatchedProcess {
  public:
    WatchedProcess() = default;
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;

    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment);
    // Reads until done(lines) is true or timeout_ms passed; true if done.
    bool wait_for(const std::function<bool(const QList<QJsonObject>&)>& done, int timeout_ms);
    // Waits until the program has a thread of that name (the real program
    // names its chat network thread "chat network" and makes it while it
    // builds its window, after its SIGTERM handling is in place).
    bool wait_for_thread(const QString& name, int timeout_ms);
    // Whether some line has event == name.
    bool has_event(const QString& name) const;
    const QList<QJsonObject>& lines() const { return lines_; }

    // SIGTERM, as a session logout sends it.
    void terminate();
    void kill();
    // Waits for the end; true when it ended by itself within the limit
    // (killed otherwise). Then exit_code and crashed tell how.
    bool finish(int timeout_ms);
    int exit_code() const { return exit_code_; }
    bool crashed() const { return crashed_; }
    qint64 pid() const { return process_.processId(); }
    QString errors() const { return QString::fromLocal8Bit(stderr_); }

  private:
    void read_available();

    QProcess process_;
    QByteArray partial_;
    QByteArray stderr_;
    QList<QJsonObject> lines_;
    int exit_code_ = -1;
    bool crashed_ = false;
};
