// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/conditions_dialog.h"

#include "common/language_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

using P = ConditionsPresets;

// The spread is a share of a unit; shown as a percentage, which reads better.
constexpr double PERCENT = 100;

// setRange rounds its limits to the decimals in force at that moment, which is two by default. A
// limit with finer decimals would need setDecimals to be called first.
QDoubleSpinBox* decimal_spin(const char* name, double low, double high, int decimals, double step,
                             const QString& suffix)
{
    auto* spin = new QDoubleSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setDecimals(decimals);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    return spin;
}

// The whole-number counterpart of decimal_spin. It takes int limits, so callers cast the limits
// before passing them.
QSpinBox* whole_spin(const char* name, int low, int high, int step, const QString& suffix)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    return spin;
}

// Hands the new box's form back through form, replacing whatever the pointer held before.
QGroupBox* group(const QString& title, QFormLayout*& form)
{
    auto* box = new QGroupBox(title);
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return box;
}

} // namespace

// The custom values are brought into range once and kept apart from shown, so they are still there
// after the user has looked at other presets. build has to run first, because the steps after it
// use the controls it makes.
ConditionsDialog::ConditionsDialog(LanguageManager& lang, ConditionsPresets::Preset preset,
                                   const BandConditions& custom, QWidget* parent)
    : QDialog(parent), custom_values(P::bounded(custom))
{
    setObjectName(QStringLiteral("conditionsDialog"));
    setWindowTitle(lang.get(QStringLiteral("conditions_title")));
    build(lang);
    preset_combo->setCurrentIndex(preset_combo->findData(P::key(preset)));
    // Called by hand because setCurrentIndex does not emit activated, the signal that otherwise
    // leads to show_preset.
    show_preset(preset_combo->currentIndex());
}

void ConditionsDialog::build(LanguageManager& lang)
{
    const QString off = lang.get(QStringLiteral("conditions_off"));
    auto* root = new QVBoxLayout(this);

    auto* top = new QFormLayout;
    preset_combo = new QComboBox;
    preset_combo->setObjectName(QStringLiteral("conditionsDialogPreset"));
    for (P::Preset preset : P::all())
        preset_combo->addItem(lang.get(P::text_key(preset)), P::key(preset));
    top->addRow(lang.get(QStringLiteral("conditions_preset")), preset_combo);
    root->addLayout(top);

    // One pointer serves all the groups in turn. A group's rows must be added before the next call
    // to group, or they would end up in the wrong box.
    QFormLayout* form = nullptr;
    auto* noise_box = group(lang.get(QStringLiteral("conditions_noise_group")), form);
    noise_check = new QCheckBox(lang.get(QStringLiteral("conditions_noise")));
    noise_check->setObjectName(QStringLiteral("conditionsNoise"));
    snr_spin = whole_spin("conditionsSnr", static_cast<int>(P::SNR_MIN_DB),
                          static_cast<int>(P::SNR_MAX_DB), 1, QStringLiteral(" dB"));
    form->addRow(noise_check);
    form->addRow(lang.get(QStringLiteral("conditions_snr")), snr_spin);

    auto* propagation_box = group(lang.get(QStringLiteral("conditions_propagation")), form);
    // The step equals the smallest fading rate, so one step up from 0 lands on QSB_MIN_HZ and not
    // in the gap below it.
    qsb_spin =
        decimal_spin("conditionsQsb", 0, P::QSB_MAX_HZ, 2, P::QSB_MIN_HZ, QStringLiteral(" Hz"));
    flutter_spin =
        decimal_spin("conditionsFlutter", 0, P::FLUTTER_MAX_HZ, 0, 1, QStringLiteral(" Hz"));
    qrn_spin =
        decimal_spin("conditionsQrn", 0, P::QRN_MAX_PER_SECOND, 1, 0.5, QStringLiteral(" /s"));
    // Qt shows the special text in place of the number at a spin box's minimum. The minimum is 0
    // for these three, so 0 reads as off.
    for (QDoubleSpinBox* spin : {qsb_spin, flutter_spin, qrn_spin})
        spin->setSpecialValueText(off);
    form->addRow(lang.get(QStringLiteral("conditions_qsb")), qsb_spin);
    form->addRow(lang.get(QStringLiteral("conditions_flutter")), flutter_spin);
    form->addRow(lang.get(QStringLiteral("conditions_qrn")), qrn_spin);

    auto* band_box = group(lang.get(QStringLiteral("conditions_band")), form);
    qrm_spin = whole_spin("conditionsQrm", 0, P::QRM_MAX_STATIONS, 1, QString());
    qrm_spin->setSpecialValueText(lang.get(QStringLiteral("conditions_none")));
    filter_spin = whole_spin("conditionsFilter", 0, static_cast<int>(P::FILTER_MAX_HZ), 50,
                             QStringLiteral(" Hz"));
    filter_spin->setSpecialValueText(off);
    form->addRow(lang.get(QStringLiteral("conditions_qrm")), qrm_spin);
    form->addRow(lang.get(QStringLiteral("conditions_filter")), filter_spin);

    auto* fist_box = group(lang.get(QStringLiteral("conditions_fist_group")), form);
    fist_combo = new QComboBox;
    fist_combo->setObjectName(QStringLiteral("conditionsFist"));
    // The kind travels as an int in the item data. conditions() casts it back, and grey_unused
    // compares it with Ideal.
    const QList<std::pair<Fist::Kind, const char*>> kinds = {
        {Fist::Kind::Ideal, "conditions_fist_ideal"},
        {Fist::Kind::Hand, "conditions_fist_hand"},
        {Fist::Kind::Bug, "conditions_fist_bug"},
        {Fist::Kind::StraightKey, "conditions_fist_straight_key"}};
    for (const auto& [kind, text] : kinds)
        fist_combo->addItem(lang.get(QLatin1String(text)), static_cast<int>(kind));
    spread_spin = whole_spin("conditionsSpread", 0, static_cast<int>(P::SPREAD_MAX * PERCENT), 1,
                             QStringLiteral(" %"));
    dah_ratio_spin = decimal_spin("conditionsDahRatio", P::DAH_RATIO_MIN, P::DAH_RATIO_MAX, 1, 0.1,
                                  QStringLiteral(" : 1"));
    form->addRow(lang.get(QStringLiteral("conditions_fist")), fist_combo);
    form->addRow(lang.get(QStringLiteral("conditions_spread")), spread_spin);
    form->addRow(lang.get(QStringLiteral("conditions_dah_ratio")), dah_ratio_spin);

    // The seed is one line: whether it is fixed, and which.
    auto* seed_box = new QGroupBox(lang.get(QStringLiteral("conditions_seed_group")));
    auto* seed_row = new QHBoxLayout(seed_box);
    fixed_seed_check = new QCheckBox(lang.get(QStringLiteral("conditions_fixed_seed")));
    fixed_seed_check->setObjectName(QStringLiteral("conditionsFixedSeed"));
    // Starts at 1 because a seed of 0 in BandConditions stands for no fixed seed.
    seed_spin = whole_spin("conditionsSeed", 1, static_cast<int>(P::SEED_MAX), 1, QString());
    seed_spin->setMinimumWidth(seed_spin->fontMetrics().horizontalAdvance(QStringLiteral("0")) *
                               12);
    auto* seed_label = new QLabel(lang.get(QStringLiteral("conditions_seed")));
    seed_label->setBuddy(seed_spin);
    seed_row->addWidget(fixed_seed_check);
    seed_row->addStretch(1);
    seed_row->addWidget(seed_label);
    seed_row->addWidget(seed_spin);

    auto* grid = new QGridLayout;
    grid->addWidget(noise_box, 0, 0);
    grid->addWidget(propagation_box, 0, 1);
    grid->addWidget(band_box, 1, 0);
    grid->addWidget(fist_box, 1, 1);
    grid->addWidget(seed_box, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("conditionsButtons"));
    buttons->button(QDialogButtonBox::Ok)->setText(lang.get(QStringLiteral("conditions_ok")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(lang.get(QStringLiteral("conditions_cancel")));
    root->addWidget(buttons);

    // Both only close the dialog with a result. The values are not stored here: whoever opened the
    // dialog reads preset() and conditions() once it is accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated is sent for the user's picks only. When value_edited switches the list to Custom,
    // show_preset therefore does not run and the edit is not overwritten.
    connect(preset_combo, &QComboBox::activated, this, &ConditionsDialog::show_preset);
    // The value signals are connected after every control is set up. Setting a range can already
    // change a value, as with the seed going from 0 to 1, and value_edited would then run on a
    // half-built dialog.
    for (QCheckBox* check : {noise_check, fixed_seed_check})
        connect(check, &QCheckBox::toggled, this, &ConditionsDialog::value_edited);
    for (QSpinBox* spin : {snr_spin, qrm_spin, filter_spin, spread_spin, seed_spin})
        connect(spin, &QSpinBox::valueChanged, this, &ConditionsDialog::value_edited);
    for (QDoubleSpinBox* spin : {qsb_spin, flutter_spin, qrn_spin, dah_ratio_spin})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &ConditionsDialog::value_edited);
    connect(fist_combo, &QComboBox::currentIndexChanged, this, &ConditionsDialog::value_edited);
}

// An entry whose key is not recognised counts as Custom, the same fallback as in show_preset.
ConditionsPresets::Preset ConditionsDialog::preset() const
{
    return P::from_key(preset_combo->currentData().toString()).value_or(P::Preset::Custom);
}

BandConditions ConditionsDialog::conditions() const
{
    // What no control shows (the filter's centre, the fist's spacing and
    // drift) stays as the preset shown last set it.
    BandConditions band = shown;
    band.noise = noise_check->isChecked();
    band.snr_db = snr_spin->value();
    band.qsb_bandwidth_hz = qsb_spin->value();
    band.flutter_hz = flutter_spin->value();
    band.qrn_per_second = qrn_spin->value();
    band.qrm_stations = qrm_spin->value();
    band.filter_width_hz = filter_spin->value();
    band.fist.kind = static_cast<Fist::Kind>(fist_combo->currentData().toInt());
    // Back from the percentage on screen to a share: 15 % becomes 0.15.
    band.fist.spread = spread_spin->value() / PERCENT;
    band.fist.dah_ratio = dah_ratio_spin->value();
    // The number in the seed box is ignored unless the check box is on; 0 then says that no seed
    // is fixed.
    band.seed = fixed_seed_check->isChecked() ? static_cast<std::uint64_t>(seed_spin->value())
                                              : std::uint64_t{0};
    // The spin boxes run from 0 through the gaps below each range (a
    // flutter of 1 Hz, a filter of 50 Hz): brought to what the band can do.
    return P::bounded(band);
}

// custom_values stays as the constructor set it. Picking another preset and then Custom again
// therefore starts from the values the dialog was opened with, not from edits made since.
void ConditionsDialog::show_preset(int index)
{
    const auto chosen =
        P::from_key(preset_combo->itemData(index).toString()).value_or(P::Preset::Custom);
    show_values(P::conditions(chosen, custom_values));
}

void ConditionsDialog::show_values(const BandConditions& band)
{
    // The setters below emit change signals whenever they alter a value. Without this flag the
    // first of them would make value_edited switch the list to Custom while a preset is being
    // shown.
    filling = true;
    // Kept whole, so that conditions() can start from it and replace only what has a control.
    shown = band;
    noise_check->setChecked(band.noise);
    // Rounds to the nearest whole number, where a plain cast would cut towards zero: -5.6 becomes
    // -6, not -5.
    snr_spin->setValue(static_cast<int>(std::lround(band.snr_db)));
    qsb_spin->setValue(band.qsb_bandwidth_hz);
    flutter_spin->setValue(band.flutter_hz);
    qrn_spin->setValue(band.qrn_per_second);
    qrm_spin->setValue(band.qrm_stations);
    filter_spin->setValue(static_cast<int>(std::lround(band.filter_width_hz)));
    fist_combo->setCurrentIndex(fist_combo->findData(static_cast<int>(band.fist.kind)));
    // The product can fall just short of a whole number: 0.29 * 100 comes out slightly below 29,
    // which rounding shows as 29 and a cast would show as 28.
    spread_spin->setValue(static_cast<int>(std::lround(band.fist.spread * PERCENT)));
    dah_ratio_spin->setValue(band.fist.dah_ratio);
    fixed_seed_check->setChecked(band.seed != 0);
    // Without a fixed seed the box keeps its last number, which is offered again when the check
    // box is turned on.
    if (band.seed != 0)
        seed_spin->setValue(static_cast<int>(band.seed));
    filling = false;
    // value_edited returned early during the filling, so the enabled states have to be updated
    // here.
    grey_unused();
}

// Any edit by the user turns the choice into Custom. The other controls keep their values, so
// changing one value of a preset gives a custom set based on that preset.
void ConditionsDialog::value_edited()
{
    if (filling)
        return;
    preset_combo->setCurrentIndex(preset_combo->findData(P::key(P::Preset::Custom)));
    grey_unused();
}

// Disabling a control does not clear it, and conditions() reads it all the same: the
// signal-to-noise value is returned even with the noise off. Only the seed is dropped when its
// check box is off.
void ConditionsDialog::grey_unused()
{
    snr_spin->setEnabled(noise_check->isChecked());
    // An ideal fist leaves the spread and the dah ratio greyed; every other kind opens both.
    const bool by_hand = fist_combo->currentData().toInt() != static_cast<int>(Fist::Kind::Ideal);
    spread_spin->setEnabled(by_hand);
    dah_ratio_spin->setEnabled(by_hand);
    seed_spin->setEnabled(fixed_seed_check->isChecked());
}
