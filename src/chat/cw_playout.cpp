// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/cw_playout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

std::optional<double> CwPlayout::schedule(const QString& sender_id, double arrival, double length,
                                          double unit, std::optional<qint64> t_ms)
{
    if (senders.size() > MAX_SENDERS && !senders.contains(sender_id))
        forget_idle(arrival);
    Sender& sender = senders[sender_id];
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
    const auto it = senders.constFind(sender);
    return it == senders.cend() ? 0.0 : it->delay;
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
        sender.latency =
            sender.recent_lags.size() < MIN_SAMPLES_TO_PLAN ? offset + MAX_DELAY_SECONDS : fresh;
    // Late: the delay rises at once, by as much as this symbol needs.
    if (t + sender.latency < arrival)
        sender.latency = std::max(fresh, lag);
    // A sender whose clock jumped ahead (or a base delay that fell far) would
    // leave the plan holding its symbols for long: past twice the largest
    // delay over the new base, plan afresh.
    if (sender.latency - offset > 2 * MAX_DELAY_SECONDS)
        sender.latency = fresh;
    sender.planned = true;
    sender.has_letter = false;
    sender.last_t_end = t + length;
    return t + sender.latency;
}

double CwPlayout::untimed(Sender& sender, double arrival, double unit)
{
    // Silence before this element as it arrived: the jitter of two arrivals
    // is all it is off by from the gap that was keyed.
    const double gap = sender.has_last ? arrival - sender.last_arrival - sender.last_length
                                       : std::numeric_limits<double>::infinity();
    if (gap <= ELEMENT_GAP_LIMIT_UNITS * unit)
        return element_in_letter(sender, arrival, unit);
    // A new letter: it starts the lead after it came, so that its elements,
    // one unit apart, can sound after they arrive.
    std::vector<double> lateness(sender.lateness.begin(), sender.lateness.end());
    const double lead =
        std::clamp(percentile_99(std::move(lateness)), MIN_DELAY_SECONDS, MAX_DELAY_SECONDS);
    double play = arrival + lead;
    if (sender.has_last) {
        // Kept inside the class of gap it was read as. The bound above lies
        // after the arrival: the element before did not sound before it came.
        const double last_end = sender.last_play + sender.last_length;
        if (gap <= LETTER_GAP_LIMIT_UNITS * unit)
            play = std::clamp(play, last_end + LETTER_GAP_UNITS * unit,
                              last_end + LETTER_GAP_LIMIT_UNITS * unit);
        else
            play = std::max(play, last_end + WORD_GAP_UNITS * unit);
    }
    sender.has_letter = true;
    sender.letter_arrival = arrival;
    sender.letter_play = play;
    return play;
}

double CwPlayout::element_in_letter(Sender& sender, double arrival, double unit)
{
    const double play = sender.last_play + sender.last_length + unit;
    // How much later than its letter's first element it came, beyond the
    // spacing it is played with: the lead that would have let it sound on time.
    if (sender.has_letter) {
        const double late = (arrival - sender.letter_arrival) - (play - sender.letter_play);
        sender.lateness.push_back(late);
        if (sender.lateness.size() > JITTER_SAMPLES)
            sender.lateness.pop_front();
    }
    // One that came after this time sounds when it came (schedule sees to it).
    return play;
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
    const double p99 = percentile_99(std::move(jitter));
    const double headroom = std::max(MIN_HEADROOM_SECONDS, JITTER_HEADROOM * p99);
    return std::clamp(p99 + headroom, MIN_DELAY_SECONDS, MAX_DELAY_SECONDS);
}

double CwPlayout::percentile_99(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // Nearest rank: of 50 samples, the largest.
    const auto rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(values.size())));
    return values.at(std::max<size_t>(rank, 1) - 1);
}

void CwPlayout::forget_idle(double now)
{
    for (auto it = senders.begin(); it != senders.end();) {
        if (it->last_arrival < now - OFFSET_WINDOW_SECONDS)
            it = senders.erase(it);
        else
            ++it;
    }
    // Still too many (a crowd of identities at once): drop the one heard
    // longest ago, so the table stays bounded whatever peers send.
    while (senders.size() > MAX_SENDERS) {
        auto oldest = senders.begin();
        for (auto it = senders.begin(); it != senders.end(); ++it)
            if (it->last_arrival < oldest->last_arrival)
                oldest = it;
        senders.erase(oldest);
    }
}
