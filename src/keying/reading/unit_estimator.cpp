// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/reading/unit_estimator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// How much each older item counts less than the next newer one: the fit
// rests on the last ten characters or so, steady enough to place a word
// space within a tenth of a unit.
constexpr double AGEING = 0.97;
constexpr std::size_t WINDOW = 80; // older items would count less than a tenth
// The newest two characters or so, fitted alone, show a change of speed. When
// they fit a unit far from the estimate, the older items are dropped, so the
// estimate follows within a few characters instead of a dozen.
constexpr std::size_t RECENT = 14;
const double LOG_CHANGE = std::log(1.35);
// Candidate units come from the newest items, where a change shows first.
constexpr std::size_t CANDIDATES = 8;
// Spaces are less regular than marks in most fists.
constexpr double SPACE_WEIGHT = 0.5;
// Each length is scored by how unlikely it is for its nearest class: a
// log-normal spread of 0.2 around the class (a fist that strays by 30 % sits
// within it), plus how rare the class is in text. The rarity settles what the
// lengths alone cannot: a run of dots with element spaces fits a unit three
// times as long just as well, as dashes with letter spaces, but letter
// spaces never come three or four in a row.
constexpr double SPREAD_SCALE = 1.0 / (2 * 0.2 * 0.2);
const double RARITY_DOT = -std::log(0.55);
const double RARITY_DASH = -std::log(0.45);
const double RARITY_GAP = -std::log(0.6);
const double RARITY_LETTER = -std::log(0.3);
const double RARITY_WORD = -std::log(0.1);
// A score is capped, so that one odd length cannot drag the fit.
constexpr double CAP = 3.0;
// The dial's speed pulls gently (a spread of 0.5, a factor of 1.65): it
// settles what a few first marks leave open, and a fist far from the dial
// soon outweighs it.
constexpr double DIAL_SCALE = 1.0 / (2 * 0.5 * 0.5);
constexpr double DIAL_WEIGHT = DIAL_SCALE / SPREAD_SCALE;
const double LOG3 = std::log(3.0);
const double LOG7 = std::log(7.0);
// Dash/dot ratios that hand keying spans.
const double LOG_RATIO_MIN = std::log(2.2);
const double LOG_RATIO_MAX = std::log(4.0);
// A word space is at least 4.4 units (halfway, by ratio, between the longest
// letter space and the shortest word space of a fist that strays by 30 %),
// or more for an operator whose own letter spaces are long. The unit rests
// on every recent mark and space, the letter spaces on a few only, so the
// unit gives the steadier bound.
const double LOG_WORD_UNITS = std::log(4.4);
const double LOG_WORD_OVER_LETTER = std::log(1.3);
const double LOG_PAUSE_UNITS = std::log(14.0);
} // namespace

UnitEstimator::UnitEstimator(double initial_unit)
{
    reset(initial_unit);
}

void UnitEstimator::reset(double unit)
{
    items.clear();
    log_dial = std::log(unit);
    log_unit = clamp(log_dial);
    log_ratio = LOG3;
    measure_clusters();
}

void UnitEstimator::set_dial(double unit)
{
    log_dial = std::log(unit);
}

void UnitEstimator::set_limits(double shortest, double longest)
{
    log_shortest = shortest > 0 ? std::log(shortest) : -1e9;
    log_longest = shortest > 0 ? std::log(longest) : 1e9;
    log_unit = clamp(log_unit);
    measure_clusters();
}

void UnitEstimator::add_mark(double seconds)
{
    if (seconds <= 0)
        return;
    items.push_back({std::log(seconds), true});
    if (items.size() > WINDOW)
        items.pop_front();
}

void UnitEstimator::add_space(double seconds)
{
    if (seconds <= 0 || seconds >= pause_threshold())
        return;
    items.push_back({std::log(seconds), false});
    if (items.size() > WINDOW)
        items.pop_front();
}

double UnitEstimator::residual(const Item& item, double c, int* klass) const
{
    const double x = item.log_length - c;
    const double second = item.mark ? log_ratio : LOG3;
    double best = SPREAD_SCALE * x * x + (item.mark ? RARITY_DOT : RARITY_GAP);
    int k = 1;
    const double as_second =
        SPREAD_SCALE * (x - second) * (x - second) + (item.mark ? RARITY_DASH : RARITY_LETTER);
    if (as_second < best) {
        best = as_second;
        k = 3;
    }
    const double as_word = SPREAD_SCALE * (x - LOG7) * (x - LOG7) + RARITY_WORD;
    if (!item.mark && as_word < best) {
        best = as_word;
        k = 7;
    }
    if (klass)
        *klass = k;
    return std::min(best, CAP);
}

double UnitEstimator::cost(double c, std::size_t newest, bool with_prior) const
{
    double total = with_prior ? std::min(DIAL_SCALE * (c - log_dial) * (c - log_dial), CAP) : 0.0;
    double weight = 1.0;
    std::size_t count = 0;
    for (auto it = items.rbegin(); it != items.rend() && count < newest;
         ++it, ++count, weight *= AGEING)
        total += weight * (it->mark ? 1.0 : SPACE_WEIGHT) * residual(*it, c, nullptr);
    return total;
}

// The log-unit among the candidates that fits the newest items best.
double UnitEstimator::search(std::size_t newest, bool with_prior) const
{
    std::vector<double> candidates{log_unit, log_unit - std::log(2.0), log_unit + std::log(2.0),
                                   log_unit - LOG3, log_unit + LOG3};
    const std::size_t first = items.size() > CANDIDATES ? items.size() - CANDIDATES : 0;
    for (std::size_t i = first; i < items.size(); ++i) {
        candidates.push_back(items[i].log_length);
        candidates.push_back(items[i].log_length - (items[i].mark ? log_ratio : LOG3));
    }
    double best = clamp(candidates.front());
    double best_cost = cost(best, newest, with_prior);
    for (double candidate : candidates) {
        const double c = clamp(candidate);
        const double candidate_cost = cost(c, newest, with_prior);
        if (candidate_cost < best_cost) {
            best = c;
            best_cost = candidate_cost;
        }
    }
    return best;
}

// The weighted mean log-unit of the items that fit near c, with the dial.
double UnitEstimator::refine(double c) const
{
    double sum = DIAL_WEIGHT * log_dial;
    double weights = DIAL_WEIGHT;
    double weight = 1.0;
    for (auto it = items.rbegin(); it != items.rend(); ++it, weight *= AGEING) {
        int k = 1;
        if (residual(*it, c, &k) >= CAP)
            continue;
        const double offset = k == 1 ? 0.0 : k == 7 ? LOG7 : it->mark ? log_ratio : LOG3;
        const double w = weight * (it->mark ? 1.0 : SPACE_WEIGHT);
        sum += w * (it->log_length - offset);
        weights += w;
    }
    return sum / weights;
}

void UnitEstimator::update()
{
    if (items.empty())
        return;
    log_unit = clamp(refine(clamp(refine(search(items.size(), true)))));
    if (items.size() > RECENT && std::abs(search(RECENT, false) - log_unit) > LOG_CHANGE) {
        items.erase(items.begin(), items.end() - RECENT);
        log_unit = clamp(refine(clamp(refine(search(items.size(), true)))));
    }
    measure_clusters();
}

double UnitEstimator::clamp(double c) const
{
    return std::clamp(c, log_shortest, std::max(log_shortest, log_longest));
}

// The centres of the operator's dots, dashes and two kinds of space, each
// falling back on the unit when the window holds none of them.
void UnitEstimator::measure_clusters()
{
    double sums[4] = {0, 0, 0, 0};
    double weights[4] = {0, 0, 0, 0};
    double weight = 1.0;
    for (auto it = items.rbegin(); it != items.rend(); ++it, weight *= AGEING) {
        int k = 1;
        if (residual(*it, log_unit, &k) >= CAP || k == 7)
            continue;
        const int slot = (it->mark ? 0 : 2) + (k == 1 ? 0 : 1);
        sums[slot] += weight * it->log_length;
        weights[slot] += weight;
    }
    auto centre = [&](int slot, double fallback) {
        return weights[slot] > 0 ? sums[slot] / weights[slot] : fallback;
    };
    log_dot = centre(0, log_unit);
    log_dash = centre(1, log_dot + log_ratio);
    if (weights[0] <= 0)
        log_dot = log_dash - log_ratio;
    if (weights[0] > 0 && weights[1] > 0)
        log_ratio = std::clamp(log_dash - log_dot, LOG_RATIO_MIN, LOG_RATIO_MAX);
    log_gap = centre(2, log_unit);
    log_letter = centre(3, log_gap + LOG3);
}

double UnitEstimator::unit() const
{
    return std::exp(log_unit);
}

double UnitEstimator::dash_threshold() const
{
    return std::exp((log_dot + log_dash) / 2);
}

double UnitEstimator::letter_threshold() const
{
    return std::exp((log_gap + log_letter) / 2);
}

double UnitEstimator::word_threshold() const
{
    return std::exp(std::max(log_unit + LOG_WORD_UNITS, log_letter + LOG_WORD_OVER_LETTER));
}

int UnitEstimator::spaces_known() const
{
    return int(
        std::count_if(items.begin(), items.end(), [](const Item& item) { return !item.mark; }));
}

double UnitEstimator::pause_threshold() const
{
    return std::exp(log_unit + LOG_PAUSE_UNITS);
}
