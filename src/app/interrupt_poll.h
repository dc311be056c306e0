// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>

// SIGINT, SIGTERM and SIGHUP held back while this lives, and looked for when
// asked: a long run without a window (the export) asks between blocks and
// stops cleanly, its unfinished files removed, instead of dying mid-write.
// No handler and no shared flag: the signals wait in the kernel until taken.
class InterruptPoll {
  public:
    InterruptPoll();
    ~InterruptPoll();
    InterruptPoll(const InterruptPoll&) = delete;
    InterruptPoll& operator=(const InterruptPoll&) = delete;

    // True once one of the signals has come (it is taken, not delivered).
    bool interrupted();

  private:
    sigset_t watched;
    sigset_t previous;
    bool seen = false;
};
