// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>

// The program started and asked to quit (SIGTERM, as a session logout does)
// over and over, at moments of four kinds in turn:
//   reconnecting  the real program, nothing listening where the chat connects
//   connecting    the real program, a server that accepts and never answers
//   online        the real program, connected to the companion server
//   game          the real start-up with a driver that starts the keying
//                 game: the signal comes while a question is being played
// Each run must end by itself with exit code 0.
class StartExitCycles {
  public:
    struct Cycle {
        QString kind;
        int exit_code = -1;
        bool crashed = false;
        bool ended = false;  // ended by itself after the signal
        double quit_ms = -1; // signal to end
    };

    struct Result {
        QString error;
        QVector<Cycle> cycles;
    };

    static Result run(int cycles, unsigned seed = 1);
};
