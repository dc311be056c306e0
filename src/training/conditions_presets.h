// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_conditions.h"

#include <QString>

#include <optional>
#include <vector>

// The listening conditions an exercise can be heard in, from the clean tone
// to a contest's crowded band, and the ranges every value is kept in. Each
// preset has a key that stays the same from version to version (stored in
// the training store and beside each answer in the progress store) and a
// text in the catalogue ("conditions_" and the key). Custom is whatever the
// conditions dialog set.
class ConditionsPresets {
  public:
    enum class Preset { Clean, Weak, Fading, Static, Busy, Contest, Custom };

    // The ranges the dialog offers and the store takes back. The values that
    // can be off are 0 for off or within their range.
    static constexpr double SNR_MIN_DB = -15;
    static constexpr double SNR_MAX_DB = 40;
    static constexpr double QSB_MIN_HZ = 0.05;
    static constexpr double QSB_MAX_HZ = 1;
    static constexpr double FLUTTER_MIN_HZ = 3;
    static constexpr double FLUTTER_MAX_HZ = 30;
    static constexpr double QRN_MAX_PER_SECOND = 10;
    static constexpr int QRM_MAX_STATIONS = 5;
    static constexpr double FILTER_MIN_HZ = 100;
    static constexpr double FILTER_MAX_HZ = 3000;
    static constexpr double SPREAD_MAX = 0.5;
    static constexpr double DAH_RATIO_MIN = 2.5;
    static constexpr double DAH_RATIO_MAX = 4;
    // Fixed seeds are kept to what a spin box can show.
    static constexpr std::uint64_t SEED_MAX = 2147483647;

    // Every preset, in the order the chooser lists them (easy to hard, then Custom).
    static const std::vector<Preset>& all();
    static QString key(Preset preset);
    // The preset of a stored key; nothing for any other text.
    static std::optional<Preset> from_key(const QString& key);
    // The preset's name in the catalogue.
    static QString text_key(Preset preset);

    // What the preset sets; Custom gives `custom`.
    static BandConditions conditions(Preset preset, const BandConditions& custom = {});

    // The conditions with each value brought to the nearest value its range
    // allows (an "off or range" value below its range's start: off when
    // nearer to 0). Not-a-number values take their defaults.
    static BandConditions bounded(const BandConditions& conditions);
    // Every value the same (seed and fist included).
    static bool same(const BandConditions& a, const BandConditions& b);
};
