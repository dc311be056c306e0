// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_conditions.h"
#include "training/conditions_presets.h"

#include <QDialog>

class LanguageManager;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

// Where every value of the listening conditions is set: the noise and its
// signal-to-noise ratio, fading, flutter, static, interfering stations, the
// receiver's filter, the sender's fist and the seed. It opens on a preset
// (its values shown, each control greyed where it does nothing); choosing
// another preset shows that one's values, and changing any value makes the
// choice Custom. It only shows and collects: whoever opened it stores what
// it says when it is accepted.
class ConditionsDialog : public QDialog {
    Q_OBJECT
  public:
    // custom: the stored values of Custom, shown when Custom is chosen.
    ConditionsDialog(LanguageManager& lang, ConditionsPresets::Preset preset,
                     const BandConditions& custom, QWidget* parent = nullptr);

    ConditionsPresets::Preset preset() const;
    // The values the controls show.
    BandConditions conditions() const;

  private:
    void build(LanguageManager& lang);
    void show_preset(int index);
    void show_values(const BandConditions& band);
    // A value was changed by hand: the conditions are Custom now.
    void value_edited();
    void grey_unused();

    BandConditions custom_values;
    // The values last shown from a preset, under the controls' own.
    BandConditions shown;
    bool filling = false;

    QComboBox* preset_combo = nullptr;
    QCheckBox* noise_check = nullptr;
    QSpinBox* snr_spin = nullptr;
    QDoubleSpinBox* qsb_spin = nullptr;
    QDoubleSpinBox* flutter_spin = nullptr;
    QDoubleSpinBox* qrn_spin = nullptr;
    QSpinBox* qrm_spin = nullptr;
    QSpinBox* filter_spin = nullptr;
    QComboBox* fist_combo = nullptr;
    QSpinBox* spread_spin = nullptr;
    QDoubleSpinBox* dah_ratio_spin = nullptr;
    QCheckBox* fixed_seed_check = nullptr;
    QSpinBox* seed_spin = nullptr;
};
