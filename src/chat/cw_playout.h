// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

// Decides when each remote symbol sounds, per sender, so that symbols that
// crossed the network with jitter keep the sender's rhythm.
//
// A symbol that carries the sender's element time t plays at
// t + offset + D: offset is the smallest (arrival - t) of that sender over
// the last 30 s (its clock's offset plus the network's base delay; the two
// clocks never have to agree), D the 99th percentile of its recent jitter
// (the last 50 symbols), kept within 20..400 ms. The sum is fixed while the
// sender keys, so every gap sounds as it was keyed; it is set afresh when the
// sender starts again after a pause (a sender's first burst, with no jitter
// known yet, plays with the largest D), and raised at once by a symbol that
// would otherwise play before it arrived.
//
// A symbol without t (from a peer that sends none) is re-timed by its speed.
// The gap it came after is measured from the previous element's arrival, so
// the jitter of the two arrivals is all it can be off by; the decoder reads
// silences of 3 and 7 units exactly, so each gap is judged on the midpoints
// between the gaps the sender can have keyed (1, 3 and 7 units) and played
// inside its own class:
//   - up to 2 units: the gap inside a letter, played as exactly one unit, so
//     letters stay whole under jitter of up to a unit;
//   - up to 5 units: the gap between letters, keeping its arrival spacing
//     but sounding 3 to 5 units, so it never joins two letters nor makes a word;
//   - longer: between words or a pause, keeping its arrival spacing but at
//     least 7 units.
// Every letter starts a small lead after its arrival: the 99th percentile of
// how much later than its letter's first element the sender's elements have
// come (the last 50, 20..400 ms). A one-unit gap then lies after the next
// element's arrival, and the element can sound exactly one unit after the one
// before; one that comes later still sounds when it comes, and raises the lead.
//
// One sender's tones never overlap. A sender that sends faster than its
// symbols can sound would pile up a backlog without end: a symbol that
// would wait longer than MAX_WAIT_SECONDS is not scheduled at all.
//
// Times are seconds of the receiver's clock, handed in; nothing here reads a
// clock or runs a timer.
class CwPlayout {
  public:
    static constexpr double OFFSET_WINDOW_SECONDS = 30.0;
    static constexpr int JITTER_SAMPLES = 50;
    static constexpr double MIN_DELAY_SECONDS = 0.020;
    static constexpr double MAX_DELAY_SECONDS = 0.400;
    // Fifty samples' 99th percentile is their largest, which the next symbol
    // exceeds one time in fifty-one: a tenth more (at least 5 ms) keeps such
    // a symbol from arriving after its play time and stretching a gap.
    static constexpr double JITTER_HEADROOM = 0.1;
    static constexpr double MIN_HEADROOM_SECONDS = 0.005;
    // Untimed: the largest arrival gap, in units, read as the gap inside a
    // letter, and as the gap between letters; what the decoder reads as
    // letter and word gaps.
    static constexpr double ELEMENT_GAP_LIMIT_UNITS = 2.0;
    static constexpr double LETTER_GAP_LIMIT_UNITS = 5.0;
    static constexpr double LETTER_GAP_UNITS = 3.0;
    static constexpr double WORD_GAP_UNITS = 7.0;
    // Silence (on the sender's clock) after which a sender's delay is set
    // afresh: changing it while the sender keys would stretch or shrink a gap.
    static constexpr double REPLAN_PAUSE_SECONDS = 2.0;
    static constexpr double MAX_WAIT_SECONDS = 2.0;
    // Fewer jitter samples than this (a sender just arrived) plan with the
    // largest delay.
    static constexpr size_t MIN_SAMPLES_TO_PLAN = 10;
    // Senders not heard for the offset window are forgotten once there are
    // more than this many.
    static constexpr int MAX_SENDERS = 64;

    // When a symbol of `length` seconds at `unit` seconds per unit, from
    // `sender`, arrived at `arrival`, with the sender's element time t_ms if
    // it came with one, should start; nothing when it would wait too long.
    std::optional<double> schedule(const QString& sender, double arrival, double length,
                                   double unit, std::optional<qint64> t_ms);

    // The sender's current D in seconds (0 for a sender with no timed symbol
    // yet): what its jitter costs in added delay.
    double delay(const QString& sender) const;

  private:
    struct LagSample {
        double arrival;
        double lag;
    };
    struct Sender {
        // Increasing lags, oldest first: the front is the window's minimum.
        std::deque<LagSample> lag_minimum;
        std::deque<double> recent_lags;
        bool planned = false;
        double latency = 0.0;    // offset + D while the sender keys
        double delay = 0.0;      // D when last worked out
        double last_t_end = 0.0; // the sender's end of its last element
        double last_arrival = 0.0;
        double last_play = 0.0;
        double last_length = 0.0;
        bool has_last = false;
        // Untimed: how much later than its letter's first element each of the
        // last elements came, and the arrival and play time of the letter's
        // first element (none after a timed symbol).
        std::deque<double> lateness;
        bool has_letter = false;
        double letter_arrival = 0.0;
        double letter_play = 0.0;
    };

    double timed(Sender& sender, double arrival, double length, double t);
    static double untimed(Sender& sender, double arrival, double unit);
    static double element_in_letter(Sender& sender, double arrival, double unit);
    static void take_lag(Sender& sender, double arrival, double lag);
    static double jitter_delay(const Sender& sender);
    // The 99th percentile of the values (nearest rank), 0 for none.
    static double percentile_99(std::vector<double> values);
    void forget_idle(double now);

    QHash<QString, Sender> senders;
};
