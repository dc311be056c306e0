// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Starts the answer writer on a database, kills it (SIGKILL) after a random
// time while it writes, and checks the file after each kill: SQLite's
// integrity check says ok, and the answers kept are those the writer
// confirmed, plus at most the one it was writing. Used by the kill test and
// its benchmark.
class KillLoop {
  public:
    struct Result {
        int kills = 0;
        long long confirmed = 0;  // answers the writers said were stored
        long long stored = 0;     // answers in the file at the end
        int unconfirmed_kept = 0; // kills after which the answer being written was kept
        QString error;            // the first broken promise, empty when none
    };

    static Result run(const QString& writer, const QString& database, int kills, unsigned seed);
};
