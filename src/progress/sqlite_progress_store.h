// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progress/progress_store.h"

#include <QString>

#include <memory>

class QSqlQuery;

// The answers in an SQLite file through Qt SQL: table answers, its layout
// version in PRAGMA user_version (older files are brought up to date here,
// newer ones are left alone), write-ahead logging so a kill at any moment
// loses at most the answer being written and never damages the file. One
// answer is one short transaction on the GUI thread. Any failure (a damaged
// file, a folder that cannot be written, a full disk) turns the store off for
// the rest of the run; the failure callback hears of it once. A row the
// table's own rules refuse is skipped, and the store stays on.
class SqliteProgressStore final : public ProgressStore {
  public:
    // 2: each answer's listening conditions (condition, snr_db).
    static constexpr int SCHEMA_VERSION = 2;

    // session: the number that ties this run's answers together.
    SqliteProgressStore(const QString& path, qint64 session);
    ~SqliteProgressStore() override;
    SqliteProgressStore(const SqliteProgressStore&) = delete;
    SqliteProgressStore& operator=(const SqliteProgressStore&) = delete;

    // $XDG_DATA_HOME/kestrun/progress.sqlite (~/.local/share/... by default).
    static QString default_path();

    bool available() const override { return usable; }
    // Why the store is off; empty while it works.
    QString failure() const { return failure_reason; }

    void record(const AnswerRecord& answer) override;
    std::vector<AnswerRecord> answers(const QDateTime& since,
                                      const QString& exercise = {}) const override;
    std::vector<AnswerRecord> latest(const QString& exercise, int limit) const override;

  private:
    bool open(const QString& path);
    bool upgrade();
    bool run(const QString& statement);
    // The first line of a PRAGMA's answer; empty on failure.
    QString pragma(const QString& statement);
    std::vector<AnswerRecord> select(QSqlQuery& query) const;
    void fail(const QString& reason) const;

    QString connection;
    qint64 session_id;
    mutable bool usable = false;
    mutable QString failure_reason;
    std::unique_ptr<QSqlQuery> insert;
};
