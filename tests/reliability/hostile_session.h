// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// One run of the real program (reliability_client, on the chat tab) against
// the hostile chat server, which plays the given cases on the program's
// successive connections and then behaves. The session ends once the
// program is back online after the last case, and is read into figures per
// case: how the case ended, when the program tried again and was online
// again, the longest GUI stall and the highest memory while it lasted.
class HostileSession {
  public:
    struct Options {
        QStringList cases;
        double rate = 1000; // flood messages per second
        double flood_seconds = 3;
        int nick_bytes = 5;
        int symbol_bytes = 1;
        int timeout_s = 120; // for the whole session
    };

    struct Case {
        QString name;
        double accepted = 0, upgraded = 0, end = 0; // ms, monotonic clock
        QString ended_by;
        qint64 sent = 0;
        double next_attempt_ms = -1; // from the end to the program's next connection
        double online_again_ms = -1; // from the end to the program being online again
        double longest_stall_ms = 0;
        double peak_rss_mb = 0;
        // Resident memory a third of the way through the case and at its end:
        // equal when a long flood grows nothing.
        double rss_third_mb = 0;
        double rss_end_mb = 0;
    };

    struct Result {
        QString error; // empty when the session ran to its end
        int exit_code = -1;
        bool crashed = false;
        QJsonObject report; // the program's own report
        QVector<Case> cases;
        double peak_rss_mb = 0; // the program's VmHWM
    };

    static Result run(const Options& options);

  private:
    static void read_cases(const QList<QJsonObject>& server_lines, Result& result);
};
