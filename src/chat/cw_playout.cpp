// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/cw_playout.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::optional<double> CwPlayout::schedule(const QString& sender_id, double arrival,
                                          double length, double unit,
                                          std::optional<qint64> t_ms)
{
    if (senders_.size() > MAX_SENDERS && !senders_.contains(sender_id))
        forget_idle(arrival);
    Sender& sender = senders_[sender_id];
    double play = t_ms ? timed(sender, arrival, length, static_cast<double>(*t_ms) / 1000.0)
                       : untimed(sender, arrival, unit);
    // One sender's tones one after the other, never over each other.
    if (sender.has_last)
        play = std::max(play, sender.last_play + sender.last_length);
    play = std::max(play, arrival);
    if (play - arrival > MAX_WAIT_SECONDS)
        return std::nullopt;
    sender.last_arrival = arrival;
    sender.last_play = play;
    sender.last_length = length;
    sender.has_last = true;
    return play;
}

double CwPlayout::delay(const QString& sender) const
{
    const auto it = senders_.constFind(sender);
    return it == senders_.cend() ? 0.0 : it->delay;
}

double CwPlayout::timed(Sender& sender, double arrival, double length, double t)
{
    const double lag = arrival - t;
    take_lag(sender, arrival, lag);
    const double offset = sender.lag_minimum.front().lag;
    sender.delay = jitter_delay(sender);
    const double fresh = offset + sender.delay;
    // A pause, or a sender clock that went back (a restart of its program
    // under the same identity): plan afresh.
    const bool replan = !sender.planned || t - sender.last_t_end >= REPLAN_PAUSE_SECONDS ||
                        t < sender.last_t_end - REPLAN_PAUSE_SECONDS;
    // A sender barely heard yet has no jitter to go by: its first burst plays
    // at the largest delay rather than stretch gaps while the delay settles.
    if (replan)
        sender.latency = sender.recent_lags.size() < MIN_SAMPLES_TO_PLAN
                             ? offset + MAX_DELAY_SECONDS
                             : fresh;
    // Late: the delay rises at once, by as much as this symbol needs.
    if (t + sender.latency < arrival)
        sender.latency = std::max(fresh, lag);
    // A sender whose clock jumped ahead (or a base delay that fell far) would
    // leave the plan holding its symbols for long: past twice the largest
    // delay over the new base, plan afresh.
    if (sender.latency - offset > 2 * MAX_DELAY_SECONDS)
        sender.latency = fresh;
    sender.planned = true;
    sender.last_t_end = t + length;
    return t + sender.latency;
}

double CwPlayout::untimed(const Sender& sender, double arrival, double unit) const
{
    if (!sender.has_last)
        return arrival;
    const double gap = arrival - sender.last_arrival - sender.last_length;
    const double last_end = sender.last_play + sender.last_length;
    // Within one unit of the one-unit gap: one unit exactly (not before it
    // came, which the max in schedule sees to).
    if (gap <= 2.0 * unit)
        return last_end + unit;
    return sender.last_play + (arrival - sender.last_arrival);
}

void CwPlayout::take_lag(Sender& sender, double arrival, double lag)
{
    std::deque<LagSample>& minimum = sender.lag_minimum;
    while (!minimum.empty() && minimum.back().lag >= lag)
        minimum.pop_back();
    minimum.push_back({arrival, lag});
    while (minimum.front().arrival < arrival - OFFSET_WINDOW_SECONDS)
        minimum.pop_front();
    sender.recent_lags.push_back(lag);
    if (sender.recent_lags.size() > JITTER_SAMPLES)
        sender.recent_lags.pop_front();
}

double CwPlayout::jitter_delay(const Sender& sender)
{
    const double offset = sender.lag_minimum.front().lag;
    std::vector<double> jitter;
    jitter.reserve(sender.recent_lags.size());
    for (double lag : sender.recent_lags)
        jitter.push_back(lag - offset);
    std::sort(jitter.begin(), jitter.end());
    // The 99th percentile, nearest rank: of 50 samples, the largest.
    const auto rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(jitter.size())));
    const double p99 = jitter.at(std::max<size_t>(rank, 1) - 1);
    return std::clamp(p99, MIN_DELAY_SECONDS, MAX_DELAY_SECONDS);
}

void CwPlayout::forget_idle(double now)
{
    for (auto it = senders_.begin(); it != senders_.end();) {
        if (it->last_arrival < now - OFFSET_WINDOW_SECONDS)
            it = senders_.erase(it);
        else
            ++it;
    }
    // Still too many (a crowd of identities at once): drop the one heard
    // longest ago, so the table stays bounded whatever peers send.
    while (senders_.size() > MAX_SENDERS) {
        auto oldest = senders_.begin();
        for (auto it = senders_.begin(); it != senders_.end(); ++it)
            if (it->last_arrival < oldest->last_arrival)
                oldest = it;
        senders_.erase(oldest);
    }
}
