// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/server_silence_watch.h"

// Keeps the latest time heard and, once a ping has armed the rule, derives the deadline from it.
void ServerSilenceWatch::reset()
{
    armed = false;
    last_heard = 0.0;
}

void ServerSilenceWatch::heard(double now)
{
    // A time older than the last one must not pull the deadline back.
    if (now > last_heard)
        last_heard = now;
}

void ServerSilenceWatch::pinged(double now)
{
    armed = true;
    heard(now);
}

std::optional<double> ServerSilenceWatch::deadline() const
{
    if (!armed)
        return std::nullopt;
    return last_heard + limit;
}

bool ServerSilenceWatch::dead(double now) const
{
    const std::optional<double> at = deadline();
    // The deadline itself counts: heard at 100 with a limit of 25, dead from 125.
    return at && now >= *at;
}
