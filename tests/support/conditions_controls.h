// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

// The conditions chooser's row (in an exercise tab or on its own), found by
// the object names as a test or a driver of the real program sees them.
struct ConditionsChooserControls {
    // Looks each control up once, so build it after the row's widgets exist. The pointers are
    // borrowed and must not be used once the parent is gone.
    explicit ConditionsChooserControls(const QWidget& parent)
        : label(find_named<QLabel>(parent, "conditionsLabel")),
          preset_combo(find_named<QComboBox>(parent, "conditionsPreset")),
          adjust_button(find_named<QPushButton>(parent, "conditionsAdjust"))
    {
    }

    QLabel* label;
    // Its object name differs from that of the dialog's preset combo, so a search from an ancestor
    // of both can tell them apart.
    QComboBox* preset_combo;
    QPushButton* adjust_button;
};

// The conditions dialog's controls.
struct ConditionsDialogControls {
    // The class asked for has to match the widget: the whole-number settings are QSpinBox, those
    // with fractions QDoubleSpinBox, and neither class derives from the other.
    explicit ConditionsDialogControls(const QWidget& dialog)
        : preset_combo(find_named<QComboBox>(dialog, "conditionsDialogPreset")),
          noise_check(find_named<QCheckBox>(dialog, "conditionsNoise")),
          snr_spin(find_named<QSpinBox>(dialog, "conditionsSnr")),
          qsb_spin(find_named<QDoubleSpinBox>(dialog, "conditionsQsb")),
          flutter_spin(find_named<QDoubleSpinBox>(dialog, "conditionsFlutter")),
          qrn_spin(find_named<QDoubleSpinBox>(dialog, "conditionsQrn")),
          qrm_spin(find_named<QSpinBox>(dialog, "conditionsQrm")),
          filter_spin(find_named<QSpinBox>(dialog, "conditionsFilter")),
          fist_combo(find_named<QComboBox>(dialog, "conditionsFist")),
          spread_spin(find_named<QSpinBox>(dialog, "conditionsSpread")),
          dah_ratio_spin(find_named<QDoubleSpinBox>(dialog, "conditionsDahRatio")),
          fixed_seed_check(find_named<QCheckBox>(dialog, "conditionsFixedSeed")),
          seed_spin(find_named<QSpinBox>(dialog, "conditionsSeed")),
          buttons(find_named<QDialogButtonBox>(dialog, "conditionsButtons"))
    {
    }

    QComboBox* preset_combo;
    QCheckBox* noise_check;
    QSpinBox* snr_spin;
    QDoubleSpinBox* qsb_spin;
    QDoubleSpinBox* flutter_spin;
    QDoubleSpinBox* qrn_spin;
    QSpinBox* qrm_spin;
    QSpinBox* filter_spin;
    QComboBox* fist_combo;
    QSpinBox* spread_spin;
    QDoubleSpinBox* dah_ratio_spin;
    QCheckBox* fixed_seed_check;
    // Holds an int, and setValue() clamps silently to the widget's range, so a test should read
    // back a seed near the limits.
    QSpinBox* seed_spin;
    // Reach a single button with button(), which returns null for a standard button the box does
    // not have.
    QDialogButtonBox* buttons;
};
