// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>

// The companion chat server killed (SIGKILL, no goodbye) and started again
// on the same port, over and over, while the real program (reliability_client
// on the chat tab) stays connected to it. For each cycle, counted from the
// kill: when the program noticed (its "server_disconnected" notice), when the
// server was listening again, and when the program was online again (its
// "connected_server" notice); and how long its successful attempt took to
// connect, from its status label showing "connecting" to the notice (the
// label is looked at every millisecond, so a very quick connection may slip
// between two looks: then that figure is missing).
class ServerRestarts {
  public:
    struct Cycle {
        double offline_ms = -1;   // kill to the program offline
        double listening_ms = -1; // kill to the new server listening
        double online_ms = -1;    // kill to the program online again
        double connect_ms = -1;   // "connecting" to online, -1 when not seen
    };

    struct Result {
        QString error; // empty when every cycle came back online
        QVector<Cycle> cycles;
        int exit_code = -1;
        bool crashed = false;
    };

    static Result run(int cycles);
};
