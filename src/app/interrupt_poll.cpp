// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/interrupt_poll.h"

#include <ctime>

InterruptPoll::InterruptPoll()
{
    sigemptyset(&watched);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGHUP);
    sigprocmask(SIG_BLOCK, &watched, &previous);
}

InterruptPoll::~InterruptPoll()
{
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool InterruptPoll::interrupted()
{
    // A signal taken is gone from the kernel, so later calls answer from here.
    if (seen)
        return true;
    // A zero timeout makes the wait a poll: -1 when none is pending, 2 for SIGINT.
    const timespec now = {0, 0};
    seen = sigtimedwait(&watched, nullptr, &now) > 0;
    return seen;
}
