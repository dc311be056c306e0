// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_conditions.h"
#include "training/conditions_presets.h"

#include <QObject>

#include <optional>

class QSettings;

// The listening conditions both exercises play in: the chosen preset and the
// values of Custom, kept in the training store's group "conditions/". One
// setting for both exercises, like the Koch lesson: a change made on either
// is announced, so the other follows at once. What the store holds is read
// back with each value checked against its range; a damaged or missing
// value gives its default, and an unknown preset gives Clean.
class ConditionsSettings : public QObject {
    Q_OBJECT
  public:
    static inline const QString PRESET_KEY = QStringLiteral("conditions/preset");
    static inline const QString NOISE_KEY = QStringLiteral("conditions/noise");
    static inline const QString SNR_KEY = QStringLiteral("conditions/snr_db");
    static inline const QString QSB_KEY = QStringLiteral("conditions/qsb_bandwidth_hz");
    static inline const QString FLUTTER_KEY = QStringLiteral("conditions/flutter_hz");
    static inline const QString QRN_KEY = QStringLiteral("conditions/qrn_per_second");
    static inline const QString QRM_KEY = QStringLiteral("conditions/qrm_stations");
    static inline const QString FILTER_KEY = QStringLiteral("conditions/filter_width_hz");
    static inline const QString FIST_KEY = QStringLiteral("conditions/fist");
    static inline const QString SPREAD_KEY = QStringLiteral("conditions/fist_spread");
    static inline const QString DAH_RATIO_KEY = QStringLiteral("conditions/fist_dah_ratio");
    static inline const QString SEED_KEY = QStringLiteral("conditions/seed");

    explicit ConditionsSettings(QSettings& store, QObject* parent = nullptr);

    // The stored preset (Clean when none or an unknown one is stored).
    ConditionsPresets::Preset preset() const;
    // The stored values of Custom (the defaults for those not stored or damaged).
    BandConditions custom() const;
    // What the exercises play: the preset's conditions, or Custom's values.
    BandConditions current() const;

    // Stores the preset and announces it (also when it is the one already on).
    void set_preset(ConditionsPresets::Preset preset);
    // Stores the values (brought into range) as Custom's, chooses Custom and
    // announces it.
    void set_custom(const BandConditions& conditions);

    // The stored name of a fist kind, and the kind of a stored name.
    static QString fist_key(Fist::Kind kind);
    static std::optional<Fist::Kind> fist_from_key(const QString& key);

  signals:
    // The preset or Custom's values changed: current() says what is on now.
    void conditions_changed();

  private:
    QSettings& settings;
};
