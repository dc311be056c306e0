// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/station_timing.h"

#include "common/morse_speed.h"

#include <algorithm>
#include <cmath>

namespace {

// A straight key's marks come out heavy: each is this share longer than the
// hand meant, and the gap after it this share of a unit shorter.
constexpr double STRAIGHT_KEY_WEIGHT = 0.15;
// No drawn length falls below this share of its unit.
constexpr double SHORTEST = 0.2;

} // namespace

StationTiming::StationTiming(const Station& station, BandRandom numbers)
    : characters(SentText::parse(station.text)), fist(station.fist), random(numbers)
{
    if (!(station.wpm > 0)) {
        characters.clear();
        return;
    }
    fist.spread = std::clamp(fist.spread, 0.0, 0.5);
    fist.dah_ratio = std::clamp(fist.dah_ratio, 2.5, 4.0);
    fist.letter_spacing = std::clamp(fist.letter_spacing, 0.5, 2.0);
    fist.word_spacing = std::clamp(fist.word_spacing, 0.5, 2.0);
    fist.drift = std::clamp(fist.drift, 0.0, 0.2);

    unit_s = 1.2 / station.wpm;
    character_gap_s = 3 * unit_s;
    word_gap_s = 7 * unit_s;
    if (station.effective_wpm > 0 && station.effective_wpm < station.wpm) {
        const morse_speed::StretchedGaps gaps =
            morse_speed::farnsworth_gaps(station.wpm, station.effective_wpm);
        character_gap_s = gaps.character_s;
        word_gap_s = gaps.word_s;
    }
    if (station.character_gap_s > 0)
        character_gap_s = station.character_gap_s;
    if (station.word_gap_s > 0)
        word_gap_s = station.word_gap_s;

    // Over tens of seconds, slowly enough that no two neighbouring elements
    // tell the difference.
    drift_period = random.uniform(40.0, 120.0);
    drift_phase = random.uniform(0.0, 2.0 * M_PI);
}

double StationTiming::key(double start, std::vector<Element>& elements)
{
    double t = start;
    bool first = true;
    for (const SentText::Character& character : characters) {
        if (!first)
            t += gap_between(character.after_space, t);
        first = false;
        const QString& code = character.code;
        for (int i = 0; i < code.size(); ++i) {
            const bool dash = code.at(i) == QLatin1Char('-');
            if (i > 0)
                t += gap_inside(code.at(i - 1) == QLatin1Char('-'), dash, t);
            const double length = mark(dash, t);
            elements.push_back({t, length, dash});
            t += length;
        }
    }
    return t;
}

double StationTiming::speed_factor(double t) const
{
    if (fist.drift <= 0)
        return 1;
    return 1 + fist.drift * std::sin(2.0 * M_PI * t / drift_period + drift_phase);
}

double StationTiming::by_hand(double nominal, double t)
{
    const double factor = speed_factor(t);
    const double drawn = nominal / factor + fist.spread * (unit_s / factor) * random.gaussian();
    return std::max(drawn, SHORTEST * unit_s / factor);
}

double StationTiming::mark(bool dash, double t)
{
    switch (fist.kind) {
    case Fist::Kind::Ideal:
        // u * 3, the product the trainer's dashes have always been made of.
        return dash ? unit_s * 3 : unit_s;
    case Fist::Kind::Bug:
        // The bug's pendulum makes the dots; the hand makes the dashes.
        if (!dash)
            return unit_s;
        return by_hand(fist.dah_ratio * unit_s, t);
    case Fist::Kind::Hand:
        return by_hand((dash ? fist.dah_ratio : 1.0) * unit_s, t);
    case Fist::Kind::StraightKey: {
        const double meant = by_hand((dash ? fist.dah_ratio : 1.0) * unit_s, t);
        owed = STRAIGHT_KEY_WEIGHT * unit_s / speed_factor(t);
        return meant * (1 + STRAIGHT_KEY_WEIGHT);
    }
    }
    return unit_s;
}

double StationTiming::gap_inside(bool after_dash, bool dash, double t)
{
    if (fist.kind == Fist::Kind::Ideal)
        return unit_s;
    // The pendulum also makes the silence between two of its dots.
    if (fist.kind == Fist::Kind::Bug && !after_dash && !dash)
        return unit_s;
    const double gap = by_hand(unit_s, t) - owed;
    owed = 0;
    return std::max(gap, SHORTEST * unit_s / speed_factor(t));
}

double StationTiming::gap_between(bool word, double t)
{
    if (fist.kind == Fist::Kind::Ideal)
        return word ? word_gap_s : character_gap_s;
    const double nominal =
        word ? word_gap_s * fist.word_spacing : character_gap_s * fist.letter_spacing;
    const double gap = by_hand(nominal, t) - owed;
    owed = 0;
    return std::max(gap, SHORTEST * unit_s / speed_factor(t));
}
