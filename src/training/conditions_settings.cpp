// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/conditions_settings.h"

#include "common/stored_setting.h"

#include <QLocale>
#include <QSettings>
#include <QVariant>

#include <cmath>

namespace {

// A decimal number written as text, or nothing (absent, junk, not finite).
std::optional<double> stored_number(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    // QSettings reads an unquoted comma in an INI file as a list separator, so 1,5 arrives as a
    // string list and is refused rather than half read.
    if (!value.isValid() || value.userType() == QMetaType::QStringList)
        return std::nullopt;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// The stored number when it lies within [low, high], the default otherwise:
// a value out of its range was not written by this program, so nothing of
// it is trusted.
double number_within(const QSettings& settings, const QString& key, double low, double high,
                     double fallback)
{
    const std::optional<double> number = stored_number(settings, key);
    // Unlike bounded(), this does not move a value to the nearest end: a stored SNR of 45 gives
    // the fallback, not 40.
    return number && *number >= low && *number <= high ? *number : fallback;
}

// The same for the values that are either 0 (off) or within their range.
double off_or_number_within(const QSettings& settings, const QString& key, double low, double high)
{
    const std::optional<double> number = stored_number(settings, key);
    // The fallback is 0 too, so a missing, unreadable or out-of-range value reads as off: a
    // flutter of 2 gives 0 here, though bounded() would raise it to 3.
    return number && *number == 0 ? 0 : number_within(settings, key, low, high, 0);
}

// The shortest text that reads back as the same number.
QString number_text(double value)
{
    // Reading back the identical double matters because ConditionsPresets::same() compares
    // exactly; 0.08 is stored as "0.08".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString flag_text(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Keeps a reference to the store, which must therefore outlive this object.
ConditionsSettings::ConditionsSettings(QSettings& store, QObject* parent)
    : QObject(parent), settings(store)
{
}

QString ConditionsSettings::fist_key(Fist::Kind kind)
{
    // These names are what the store holds: changing one makes values already stored under it
    // unknown, and custom() then gives the default kind.
    switch (kind) {
    case Fist::Kind::Ideal:
        return QStringLiteral("ideal");
    case Fist::Kind::Hand:
        return QStringLiteral("hand");
    case Fist::Kind::Bug:
        return QStringLiteral("bug");
    case Fist::Kind::StraightKey:
        return QStringLiteral("straight_key");
    }
    return QStringLiteral("ideal");
}

std::optional<Fist::Kind> ConditionsSettings::fist_from_key(const QString& key)
{
    // The kinds are listed by hand, so a new one must be added here as well as in fist_key(), or
    // its stored name would not be recognised.
    for (Fist::Kind kind :
         {Fist::Kind::Ideal, Fist::Kind::Hand, Fist::Kind::Bug, Fist::Kind::StraightKey}) {
        if (fist_key(kind) == key)
            return kind;
    }
    return std::nullopt;
}

ConditionsPresets::Preset ConditionsSettings::preset() const
{
    // Trimmed because from_key() compares exactly, and stray spaces would otherwise turn a known
    // preset into Clean.
    const QString key =
        StoredSetting::text(settings, PRESET_KEY,
                            ConditionsPresets::key(ConditionsPresets::Preset::Clean))
            .trimmed();
    return ConditionsPresets::from_key(key).value_or(ConditionsPresets::Preset::Clean);
}

BandConditions ConditionsSettings::custom() const
{
    using P = ConditionsPresets;
    const BandConditions defaults;
    // The fields that have no key in the store (filter centre, letter and word spacing, drift) are
    // not touched below and keep these defaults.
    BandConditions band;
    band.noise = StoredSetting::flag(settings, NOISE_KEY);
    band.snr_db = number_within(settings, SNR_KEY, P::SNR_MIN_DB, P::SNR_MAX_DB, defaults.snr_db);
    band.qsb_bandwidth_hz = off_or_number_within(settings, QSB_KEY, P::QSB_MIN_HZ, P::QSB_MAX_HZ);
    band.flutter_hz =
        off_or_number_within(settings, FLUTTER_KEY, P::FLUTTER_MIN_HZ, P::FLUTTER_MAX_HZ);
    band.qrn_per_second = number_within(settings, QRN_KEY, 0, P::QRN_MAX_PER_SECOND, 0);
    const int stations = StoredSetting::whole_number(settings, QRM_KEY, 0);
    // A count out of range means no stations, not the nearest count: 7 gives 0, not 5.
    band.qrm_stations = stations >= 0 && stations <= P::QRM_MAX_STATIONS ? stations : 0;
    band.filter_width_hz =
        off_or_number_within(settings, FILTER_KEY, P::FILTER_MIN_HZ, P::FILTER_MAX_HZ);
    band.fist.kind = fist_from_key(StoredSetting::text(settings, FIST_KEY, QString()).trimmed())
                         .value_or(defaults.fist.kind);
    band.fist.spread = number_within(settings, SPREAD_KEY, 0, P::SPREAD_MAX, defaults.fist.spread);
    band.fist.dah_ratio = number_within(settings, DAH_RATIO_KEY, P::DAH_RATIO_MIN, P::DAH_RATIO_MAX,
                                        defaults.fist.dah_ratio);
    // Whole numbers only: a seed of 1.5 was not written here.
    bool ok = false;
    const qulonglong seed =
        StoredSetting::text(settings, SEED_KEY, QString()).trimmed().toULongLong(&ok);
    // A minus sign, a fraction or an overflow leaves ok false; a number that parses but exceeds
    // SEED_MAX is refused here.
    band.seed = ok && seed <= P::SEED_MAX ? seed : defaults.seed;
    return band;
}

BandConditions ConditionsSettings::current() const
{
    const ConditionsPresets::Preset chosen = preset();
    // The stored Custom values are read just for Custom, so they stay in the store unused while
    // another preset is on.
    return chosen == ConditionsPresets::Preset::Custom ? custom()
                                                       : ConditionsPresets::conditions(chosen);
}

void ConditionsSettings::set_preset(ConditionsPresets::Preset chosen)
{
    // Stored before the signal goes out, since a directly connected slot that calls current()
    // reads the store at once.
    settings.setValue(PRESET_KEY, ConditionsPresets::key(chosen));
    emit conditions_changed();
}

void ConditionsSettings::set_custom(const BandConditions& conditions)
{
    // Brought into range before writing, because custom() drops what lies outside: an SNR of 50 is
    // stored as 40 and survives, where 50 would read back as the default.
    const BandConditions band = ConditionsPresets::bounded(conditions);
    settings.setValue(NOISE_KEY, flag_text(band.noise));
    settings.setValue(SNR_KEY, number_text(band.snr_db));
    settings.setValue(QSB_KEY, number_text(band.qsb_bandwidth_hz));
    settings.setValue(FLUTTER_KEY, number_text(band.flutter_hz));
    settings.setValue(QRN_KEY, number_text(band.qrn_per_second));
    settings.setValue(QRM_KEY, QString::number(band.qrm_stations));
    settings.setValue(FILTER_KEY, number_text(band.filter_width_hz));
    settings.setValue(FIST_KEY, fist_key(band.fist.kind));
    settings.setValue(SPREAD_KEY, number_text(band.fist.spread));
    settings.setValue(DAH_RATIO_KEY, number_text(band.fist.dah_ratio));
    settings.setValue(SEED_KEY, QString::number(band.seed));
    // Must come last: it sends the one signal of this change, and listeners that read custom()
    // then find all the values already written.
    set_preset(ConditionsPresets::Preset::Custom);
}
