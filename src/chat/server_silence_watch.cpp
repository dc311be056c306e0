// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/server_silence_watch.h"

void ServerSilenceWatch::reset()
{
    armed_ = false;
    last_heard_ = 0.0;
}

void ServerSilenceWatch::heard(double now)
{
    if (now > last_heard_)
        last_heard_ = now;
}

void ServerSilenceWatch::pinged(double now)
{
    armed_ = true;
    heard(now);
}

std::optional<double> ServerSilenceWatch::deadline() const
{
    if (!armed_)
        return std::nullopt;
    return last_heard_ + limit_;
}

bool ServerSilenceWatch::dead(double now) const
{
    const std::optional<double> at = deadline();
    return at && now >= *at;
}
