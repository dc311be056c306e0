// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>

// Estimates a hand-keying operator's unit (the length of their dot, seconds)
// from their own marks and spaces. Every mark should be about 1 unit (dot) or
// R units (dash, R the operator's own dash/dot ratio), every space about 1
// (inside a character), 3 (between characters) or 7 (between words); the
// estimate is the unit that fits the recent ones best, newer ones counting
// more, so it follows a change of speed within a few characters. Silences
// much longer than a word space say nothing about the speed and are left
// out, so a long pause never moves the estimate.
class UnitEstimator {
  public:
    explicit UnitEstimator(double initial_unit);

    // Back to no history, with this unit (usually the dial's).
    void reset(double unit);

    // The unit of the speed the operator has set, a gentle pull on the fit.
    void set_dial(double unit);

    // Keeps the unit within [shortest, longest]; a shortest of 0 lifts it.
    void set_limits(double shortest, double longest);

    void add_mark(double seconds);
    void add_space(double seconds);
    // Fits the unit to what was added so far.
    void update();

    double unit() const;
    // A mark at least this long is a dash.
    double dash_threshold() const;
    // A space at least this long ends a character.
    double letter_threshold() const;
    // A space at least this long ends a word.
    double word_threshold() const;
    // How many of the operator's spaces the estimate rests on.
    int spaces_known() const;
    // A space at least this long is a pause, not keying.
    double pause_threshold() const;

  private:
    struct Item {
        double log_length;
        bool mark;
    };
    // How unlikely the item is in its likeliest class at log-unit c,
    // capped so that one odd length cannot drag the fit.
    double residual(const Item& item, double c, int* klass) const;
    // The score of log-unit c over the newest items, with or without the
    // pull of the dial.
    double cost(double c, std::size_t newest, bool with_prior) const;
    double search(std::size_t newest, bool with_prior) const;
    double refine(double c) const;
    double clamp(double c) const;
    void measure_clusters();

    std::deque<Item> items;
    double log_unit;
    double log_dial;
    double log_shortest = -1e9;
    double log_longest = 1e9;
    double log_ratio;  // dash / dot
    double log_dot;    // centre of the operator's dots
    double log_dash;   // centre of their dashes
    double log_gap;    // centre of the spaces inside a character
    double log_letter; // centre of the spaces between characters
};
