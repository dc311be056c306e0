// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/conditions_presets.h"

#include <algorithm>
#include <cmath>

namespace {

// Comfortable: the noise is there, but every character is easy to hear.
constexpr double COMFORTABLE_SNR_DB = 15;

// A value that is either off (0) or within [low, high]: what lies below the
// range goes to whichever of 0 and low is nearer.
double off_or_within(double value, double low, double high, double fallback)
{
    // Tested first because every comparison with NaN is false: it would slip past the low test,
    // and std::min would hand it back unchanged.
    if (std::isnan(value))
        return fallback;
    // With the flutter range starting at 3, 1.4 becomes 0 while 1.5 becomes 3: a tie goes to low.
    // Negative values end as 0.
    if (value < low)
        return value < low / 2 ? 0 : low;
    // The value is at least low by now, so just the upper end is left to enforce; infinity comes
    // out as high.
    return std::min(value, high);
}

double within(double value, double low, double high, double fallback)
{
    // std::clamp would return NaN as it is, so that case takes the fallback; an infinite value
    // goes to the nearer end.
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

} // namespace

const std::vector<ConditionsPresets::Preset>& ConditionsPresets::all()
{
    // Built once, on the first call, so the returned reference stays good afterwards. from_key()
    // searches this list: a preset left out of it could not be read back from its key.
    static const std::vector<Preset> presets = {Preset::Clean,  Preset::Weak, Preset::Fading,
                                                Preset::Static, Preset::Busy, Preset::Contest,
                                                Preset::Custom};
    return presets;
}

QString ConditionsPresets::key(Preset preset)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // preset without a key.
    switch (preset) {
    case Preset::Clean:
        return QStringLiteral("clean");
    case Preset::Weak:
        return QStringLiteral("weak");
    case Preset::Fading:
        return QStringLiteral("fading");
    case Preset::Static:
        return QStringLiteral("static");
    case Preset::Busy:
        return QStringLiteral("busy");
    case Preset::Contest:
        return QStringLiteral("contest");
    case Preset::Custom:
        return QStringLiteral("custom");
    }
    return QStringLiteral("clean");
}

std::optional<ConditionsPresets::Preset> ConditionsPresets::from_key(const QString& text)
{
    // The search goes through key() itself, so the two directions cannot drift apart. The match is
    // exact, case and spaces included; callers trim first.
    for (Preset preset : all()) {
        if (key(preset) == text)
            return preset;
    }
    return std::nullopt;
}

QString ConditionsPresets::text_key(Preset preset)
{
    return QStringLiteral("conditions_") + key(preset);
}

BandConditions ConditionsPresets::conditions(Preset preset, const BandConditions& custom)
{
    // Starts from the struct's defaults, and each case sets just what it changes: fields a preset
    // does not name, such as the seed, keep their default.
    BandConditions band;
    switch (preset) {
    case Preset::Clean:
        break;
    case Preset::Weak:
        // Near the floor where copy starts to need effort, yet every
        // character is still there to be heard.
        band.noise = true;
        band.snr_db = 3;
        break;
    case Preset::Fading:
        // Deep fades a couple of seconds apart: characters sink into the
        // noise and come back.
        band.noise = true;
        band.snr_db = COMFORTABLE_SNR_DB;
        band.qsb_bandwidth_hz = 0.4;
        break;
    case Preset::Static:
        band.noise = true;
        band.snr_db = COMFORTABLE_SNR_DB;
        band.qrn_per_second = 1.5;
        break;
    case Preset::Busy:
        band.noise = true;
        band.snr_db = COMFORTABLE_SNR_DB;
        band.qrm_stations = 2;
        break;
    case Preset::Contest:
        // Everything at once, through a narrow filter, from a human hand.
        band.noise = true;
        band.snr_db = 8;
        band.qsb_bandwidth_hz = 0.2;
        band.qrn_per_second = 1;
        band.qrm_stations = 3;
        band.filter_width_hz = 500;
        band.fist.kind = Fist::Kind::Hand;
        band.fist.spread = 0.08;
        break;
    case Preset::Custom:
        // Replaces the whole struct, without bringing it into range; bounded() is a separate step.
        band = custom;
        break;
    }
    return band;
}

BandConditions ConditionsPresets::bounded(const BandConditions& given)
{
    const BandConditions defaults;
    // Copied whole first, so that the fields without a range, noise and the fist's kind, pass
    // through untouched.
    BandConditions band = given;
    band.snr_db = within(given.snr_db, SNR_MIN_DB, SNR_MAX_DB, defaults.snr_db);
    // Half of the 0.05 start is the dividing point: 0.02 turns fading off, 0.03 is raised to 0.05.
    band.qsb_bandwidth_hz = off_or_within(given.qsb_bandwidth_hz, QSB_MIN_HZ, QSB_MAX_HZ, 0);
    band.flutter_hz = off_or_within(given.flutter_hz, FLUTTER_MIN_HZ, FLUTTER_MAX_HZ, 0);
    // This range begins at 0 itself, so there is no forbidden stretch between off and the smallest
    // value, and the plain clamp is enough.
    band.qrn_per_second = within(given.qrn_per_second, 0, QRN_MAX_PER_SECOND, 0);
    band.qrm_stations = std::clamp(given.qrm_stations, 0, QRM_MAX_STATIONS);
    band.filter_width_hz = off_or_within(given.filter_width_hz, FILTER_MIN_HZ, FILTER_MAX_HZ, 0);
    // Has a lower limit but no upper one, so infinity cannot be brought to an end of the range and
    // becomes 0 like NaN.
    band.filter_centre_hz =
        std::isfinite(given.filter_centre_hz) ? std::max(given.filter_centre_hz, 0.0) : 0;
    band.fist.spread = within(given.fist.spread, 0, SPREAD_MAX, defaults.fist.spread);
    band.fist.dah_ratio =
        within(given.fist.dah_ratio, DAH_RATIO_MIN, DAH_RATIO_MAX, defaults.fist.dah_ratio);
    band.fist.letter_spacing =
        within(given.fist.letter_spacing, 0.5, 2, defaults.fist.letter_spacing);
    band.fist.word_spacing = within(given.fist.word_spacing, 0.5, 2, defaults.fist.word_spacing);
    band.fist.drift = within(given.fist.drift, 0, 0.2, defaults.fist.drift);
    band.seed = std::min(given.seed, SEED_MAX);
    return band;
}

bool ConditionsPresets::same(const BandConditions& a, const BandConditions& b)
{
    // Doubles are compared exactly, with no tolerance, and a NaN in either makes the two differ. A
    // field added to the conditions must be added here as well, or a change in it goes unnoticed.
    return a.noise == b.noise && a.snr_db == b.snr_db && a.qsb_bandwidth_hz == b.qsb_bandwidth_hz &&
           a.flutter_hz == b.flutter_hz && a.qrn_per_second == b.qrn_per_second &&
           a.qrm_stations == b.qrm_stations && a.filter_width_hz == b.filter_width_hz &&
           a.filter_centre_hz == b.filter_centre_hz && a.fist.kind == b.fist.kind &&
           a.fist.spread == b.fist.spread && a.fist.dah_ratio == b.fist.dah_ratio &&
           a.fist.letter_spacing == b.fist.letter_spacing &&
           a.fist.word_spacing == b.fist.word_spacing && a.fist.drift == b.fist.drift &&
           a.seed == b.seed;
}
