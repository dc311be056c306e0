#pragma once

#include <QString>
#include <QVector>

// The companion chat server killed (SIGKILL, no goodbye) and started again
// on the same port, over and over, while the real program (reliability_client
// on the chat tab) stays connected to it. For each cycle: when the server was
// listening again, and when the program was online again, counted from the
// kill, with the time its successful attempt took to connect.
class ServerRestarts {
  public:
    struct Cycle {
        double listening_ms = -1; // kill to the new server listening
        double online_ms = -1;    // kill to the program online again
        double connect_ms = -1;   // "connecting" to "online" of that attempt
    };

    struct Result {
        QString error; // empty when every cycle came back online
        QVector<Cycle> cycles;
        int exit_code = -1;
        bool crashed = false;
    };

    static Result run(int cycles);
};
