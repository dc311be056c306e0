// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/decoder_tab.h"
#include "common/morse_speed.h"

#include "common/language_manager.h"
#include "decoder/morse_code.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/operator_settings.h"
#include "keying/reading/character_stream.h"
#include "ui/info_box.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDial>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QString DOT = QStringLiteral(".");
// Shown while no element is pending. It looks the same as a keyed dash, so the code tests
// `sequence` and never the label to learn whether something is being keyed.
const QString EMPTY_BUFFER = QStringLiteral("-");

// The dials take their ranges from OperatorSettings, so the controls and the settings share one
// set of limits.
constexpr int WPM_MIN = OperatorSettings::WPM_MIN, WPM_MAX = OperatorSettings::WPM_MAX,
              WPM_DEFAULT = OperatorSettings::WPM_DEFAULT;
constexpr int FREQ_MIN = OperatorSettings::FREQ_MIN, FREQ_MAX = OperatorSettings::FREQ_MAX,
              FREQ_DEFAULT = OperatorSettings::FREQ_DEFAULT;
constexpr int VOL_MIN = OperatorSettings::VOL_MIN, VOL_MAX = OperatorSettings::VOL_MAX,
              VOL_DEFAULT = OperatorSettings::VOL_DEFAULT;
} // namespace

DecoderTab::DecoderTab(const TabContext& context, QWidget* parent)
    : QWidget(parent), operator_settings(context.operator_settings), lang(context.lang),
      keying(context.keying), characters(context.characters)
{
    // The order matters: show_settings writes to widgets that build_ui creates. It is called once
    // directly because the `changed` connection only covers what happens after it is made.
    build_ui();
    show_settings(operator_settings.current());
    connect(&operator_settings, &OperatorSettings::changed, this, &DecoderTab::show_settings);
    subscribe();
}

DecoderTab::~DecoderTab() = default;

double DecoderTab::dot_time() const
{
    // The floor of 1 keeps a speed of zero from ever reaching the conversion, whatever the dial's
    // range.
    return morse_speed::unit_seconds(std::max(1, wpm()));
}

int DecoderTab::wpm() const
{
    return wpm_dial->value();
}
int DecoderTab::frequency() const
{
    return freq_dial->value();
}
int DecoderTab::volume() const
{
    return vol_dial->value();
}
bool DecoderTab::iambic() const
{
    return iambic_check->isChecked();
}
bool DecoderTab::adaptive_lock() const
{
    return adaptive_lock_check->isChecked();
}

KeyerModeKind DecoderTab::keyer_mode() const
{
    // The item's data holds the mode's untranslated name, so the lookup does not depend on the
    // language of the visible label.
    return keyer_modes::from_name(keyer_combo->currentData().toString());
}
int DecoderTab::effective_wpm() const
{
    return effective_spin->value();
}
bool DecoderTab::soft_edges() const
{
    return soft_edges_check->isChecked();
}

// --- layout -------------------------------------------------------------

DecoderTab::DialUnit DecoderTab::create_dial(const QString& title, int minimum, int maximum,
                                             int value)
{
    // The widget has no parent yet: the caller must put it into a layout that belongs to a window,
    // which then takes ownership of it and of everything inside.
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* title_label = new QLabel(title);
    title_label->setAlignment(Qt::AlignCenter);
    auto* dial = new QDial;
    // The range has to be set before the value. A new dial runs from 0 to 99, so a value of 600
    // set first would be cut to 99.
    dial->setRange(minimum, maximum);
    dial->setValue(value);
    dial->setNotchesVisible(true);
    dial->setFixedSize(110, 110);
    // The label starts as a bare number; the unit appears when show_settings or a turn of the dial
    // rewrites it.
    auto* value_label = new QLabel(QString::number(value));
    value_label->setAlignment(Qt::AlignCenter);
    value_label->setObjectName(QStringLiteral("dialValue"));
    layout->addWidget(title_label);
    layout->addWidget(dial, 0, Qt::AlignHCenter);
    layout->addWidget(value_label);
    return {widget, dial, value_label};
}

void DecoderTab::build_ui()
{
    auto* root = new QVBoxLayout(this);

    auto* controls = new QGroupBox(lang.get(QStringLiteral("controls")));
    controls->setFixedHeight(220);
    auto* controls_row = new QHBoxLayout(controls);
    const DialUnit speed = create_dial(QStringLiteral("WPM"), WPM_MIN, WPM_MAX, WPM_DEFAULT);
    const DialUnit freq =
        create_dial(lang.get(QStringLiteral("frequency")), FREQ_MIN, FREQ_MAX, FREQ_DEFAULT);
    const DialUnit vol =
        create_dial(lang.get(QStringLiteral("volume")), VOL_MIN, VOL_MAX, VOL_DEFAULT);
    std::tie(wpm_widget, wpm_dial, wpm_value) = std::tie(speed.widget, speed.dial, speed.value);
    std::tie(freq_widget, freq_dial, freq_value) = std::tie(freq.widget, freq.dial, freq.value);
    std::tie(vol_widget, vol_dial, vol_value) = std::tie(vol.widget, vol.dial, vol.value);
    // The dials are found by name; their value labels share one name for the style sheet.
    wpm_dial->setObjectName(QStringLiteral("wpmDial"));
    freq_dial->setObjectName(QStringLiteral("frequencyDial"));
    vol_dial->setObjectName(QStringLiteral("volumeDial"));
    controls_row->addWidget(wpm_widget);
    controls_row->addWidget(freq_widget);
    controls_row->addWidget(vol_widget);

    auto* side = new QVBoxLayout;
    // The keyer mode, next to the basic keyer's own option.
    auto* keyer_row = new QHBoxLayout;
    keyer_combo = new QComboBox;
    keyer_combo->setObjectName(QStringLiteral("keyerMode"));
    // Each item shows the translation found under "keyer_" plus the name and carries the plain
    // name as its data. keyer_mode() reads that data back and show_settings searches by it, so the
    // two must stay in the same form.
    for (const QString& name : keyer_modes::names())
        keyer_combo->addItem(lang.get(QStringLiteral("keyer_") + name), name);
    auto* keyer_label = new QLabel(lang.get(QStringLiteral("keyer")));
    keyer_label->setBuddy(keyer_combo);
    keyer_row->addWidget(keyer_label);
    keyer_row->addWidget(keyer_combo, 1);
    iambic_check = new QCheckBox(lang.get(QStringLiteral("basic_iambic_mode")));
    iambic_check->setObjectName(QStringLiteral("iambicMode"));
    keyer_row->addWidget(iambic_check);
    adaptive_lock_check = new QCheckBox(lang.get(QStringLiteral("adaptive_lock")));
    adaptive_lock_check->setObjectName(QStringLiteral("adaptiveLock"));
    estimated_label = new QLabel;
    estimated_label->setObjectName(QStringLiteral("estimatedSpeed"));
    soft_edges_check = new QCheckBox(lang.get(QStringLiteral("soft_edges")));
    soft_edges_check->setObjectName(QStringLiteral("softEdges"));
    ms_ref_label = new QLabel(QStringLiteral("Dot ref.: - ms"));
    ms_ref_label->setObjectName(QStringLiteral("dotReference"));
    auto* save_button = new QPushButton(lang.get(QStringLiteral("save_settings")));
    // The exercises' overall speed (Farnsworth): characters at the WPM speed,
    // the silences between them stretched. The lowest value reads "off".
    effective_spin = new QSpinBox;
    effective_spin->setObjectName(QStringLiteral("effectiveSpeed"));
    // The range has to begin at 0, because the special text stands in for the minimum only. It
    // replaces the prefix and suffix as well, so "off" appears without "WPM".
    effective_spin->setRange(0, WPM_MAX);
    effective_spin->setSpecialValueText(lang.get(QStringLiteral("effective_off")));
    effective_spin->setSuffix(QStringLiteral(" WPM"));
    effective_spin->setPrefix(lang.get(QStringLiteral("effective_speed")) + QStringLiteral(" "));
    side->addLayout(keyer_row);
    auto* hand_row = new QHBoxLayout;
    hand_row->addWidget(adaptive_lock_check);
    hand_row->addWidget(estimated_label);
    side->addLayout(hand_row);
    side->addWidget(effective_spin);
    side->addWidget(soft_edges_check);
    side->addWidget(ms_ref_label);
    side->addStretch();
    side->addWidget(save_button);
    controls_row->addLayout(side);
    root->addWidget(controls);

    auto* content = new QHBoxLayout;
    auto* text_group = new QGroupBox(lang.get(QStringLiteral("converted_text")));
    auto* text_layout = new QVBoxLayout(text_group);
    output_text = new QTextEdit;
    output_text->setObjectName(QStringLiteral("decodedText"));
    output_text->setReadOnly(true);
    keep_no_undo_history(output_text);
    text_layout->addWidget(output_text);
    auto* buttons = new QHBoxLayout;
    auto* clear_button = new QPushButton(lang.get(QStringLiteral("clear")));
    auto* copy_button = new QPushButton(lang.get(QStringLiteral("copy")));
    auto* table_button = new QPushButton(lang.get(QStringLiteral("morse_table")));
    buttons->addWidget(clear_button);
    buttons->addWidget(copy_button);
    buttons->addWidget(table_button);
    text_layout->addLayout(buttons);

    auto* live_group = new QGroupBox(lang.get(QStringLiteral("real_time")));
    auto* live_layout = new QVBoxLayout(live_group);
    live_layout->addWidget(new QLabel(lang.get(QStringLiteral("current_buffer"))));
    buffer_label = new QLabel(EMPTY_BUFFER);
    buffer_label->setAlignment(Qt::AlignCenter);
    buffer_label->setObjectName(QStringLiteral("bufferLabel"));
    live_layout->addWidget(buffer_label);
    live_layout->addWidget(new QLabel(lang.get(QStringLiteral("history"))));
    history_text = new QTextEdit;
    history_text->setObjectName(QStringLiteral("decodedHistory"));
    history_text->setReadOnly(true);
    keep_no_undo_history(history_text);
    live_layout->addWidget(history_text);

    // The stretch factors share the width 3 to 2, about 60 % for the text and 40 % for the live
    // view.
    content->addWidget(text_group, 3);
    content->addWidget(live_group, 2);
    root->addLayout(content);

    // The signals are connected only after every widget exists. Filling the combo box above
    // already moves its index to the first item; with its connection in place,
    // update_mode_controls would have run before the check boxes it touches were created.
    connect(wpm_dial, &QDial::valueChanged, this, &DecoderTab::on_wpm_changed);
    connect(freq_dial, &QDial::valueChanged, this,
            [this](int value) { freq_value->setText(QStringLiteral("%1 Hz").arg(value)); });
    connect(vol_dial, &QDial::valueChanged, this,
            [this](int value) { vol_value->setText(QStringLiteral("%1%").arg(value)); });
    // Every control reaches the keying engine at once; it applies the change
    // from the next element on.
    for (QDial* dial : {wpm_dial, freq_dial, vol_dial})
        connect(dial, &QDial::valueChanged, this, &DecoderTab::apply_controls);
    for (QCheckBox* box : {iambic_check, soft_edges_check, adaptive_lock_check})
        connect(box, &QCheckBox::toggled, this, &DecoderTab::apply_controls);
    // During show_settings this still runs when the index moves: the mode's controls are updated,
    // while apply_controls returns at once because of `showing_settings`.
    connect(keyer_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        update_mode_controls();
        apply_controls();
    });
    connect(&characters, &CharacterStream::speed_estimated, this,
            &DecoderTab::show_estimated_speed);
    connect(effective_spin, qOverload<int>(&QSpinBox::valueChanged), this,
            &DecoderTab::apply_controls);
    connect(save_button, &QPushButton::clicked, this, &DecoderTab::save_settings);
    connect(clear_button, &QPushButton::clicked, this, &DecoderTab::clear_text);
    connect(copy_button, &QPushButton::clicked, this, &DecoderTab::copy_text);
    connect(table_button, &QPushButton::clicked, this, &DecoderTab::show_morse_table);
}

void DecoderTab::on_wpm_changed(int value)
{
    // Reached both from the dial's signal and directly from show_settings, so it must stay
    // harmless when the value has not changed.
    wpm_value->setText(QStringLiteral("%1 WPM").arg(value));
    update_wpm_reference();
}

void DecoderTab::update_wpm_reference()
{
    // Seconds become milliseconds with one decimal: a dot time of 0.06 reads "Dot ref.: 60.0 ms".
    ms_ref_label->setText(QStringLiteral("Dot ref.: ") +
                          QString::number(dot_time() * 1000.0, 'f', 1) + QStringLiteral(" ms"));
}

// The basic keyer's option only means something to it; the lock and the
// speed read only to the hand-timed modes.
void DecoderTab::update_mode_controls()
{
    const KeyerModeKind mode = keyer_mode();
    const bool by_hand = keyer_modes::hand_timed(mode);
    // Disabling or hiding a box does not change its tick. apply_controls goes on storing it, so
    // the operator's choice is still there on return to a mode that uses it.
    iambic_check->setEnabled(mode == KeyerModeKind::basic);
    adaptive_lock_check->setVisible(by_hand);
    estimated_label->setVisible(by_hand);
    // Takes the estimate the stream holds now, so the label is right as soon as it becomes visible
    // and need not wait for the next speed_estimated signal.
    show_estimated_speed(characters.estimated_wpm());
}

void DecoderTab::show_estimated_speed(double estimated)
{
    // Zero or less stands for no estimate and shows as "-"; otherwise the speed is rounded to a
    // whole number, 22.6 to "23".
    const QString value = estimated > 0 ? QString::number(estimated, 'f', 0) : QStringLiteral("-");
    estimated_label->setText(lang.get(QStringLiteral("estimated_speed")) + QStringLiteral(" ") +
                             value + QStringLiteral(" WPM"));
}

// --- settings -----------------------------------------------------------

void DecoderTab::load_settings()
{
    // Nothing is written to the controls here; their only way to new values is the `changed`
    // signal connected to show_settings.
    operator_settings.load();
}

// The controls show what the operator's settings hold, whoever changed them;
// a control already showing its value says nothing, so nothing loops.
void DecoderTab::show_settings(const KeyingSettings& now)
{
    // Each control changed here would otherwise hand the others' old values
    // back to the settings before they are shown.
    const QScopedValueRollback<bool> quiet(showing_settings, true);
    // Suppose the settings go from 20 WPM and 600 Hz to 25 WPM and 700 Hz. This call fires
    // apply_controls while the frequency dial still stands at 600; without the flag, that old 600
    // would overwrite the new 700.
    wpm_dial->setValue(now.wpm);
    freq_dial->setValue(now.frequency);
    vol_dial->setValue(now.volume);
    iambic_check->setChecked(now.iambic);
    // findData gives -1 for a name that is not in the list, which leaves the combo box with
    // nothing selected.
    keyer_combo->setCurrentIndex(keyer_combo->findData(keyer_modes::name(now.keyer_mode)));
    adaptive_lock_check->setChecked(now.adaptive_lock);
    // Called directly because an unchanged index emits no signal, and at the first showing the
    // mode may well be the item already selected.
    update_mode_controls();
    effective_spin->setValue(now.effective_wpm);
    soft_edges_check->setChecked(now.soft_edges);
    // The labels are refreshed by hand for the same reason: a dial already at its value stays
    // silent. They read the dial and not `now`, so they show the value after the dial has brought
    // it into its range.
    on_wpm_changed(wpm_dial->value());
    freq_value->setText(QStringLiteral("%1 Hz").arg(freq_dial->value()));
    vol_value->setText(QStringLiteral("%1%").arg(vol_dial->value()));
}

void DecoderTab::apply_controls()
{
    // The controls are only partly updated at this point, so reading them would mix new values
    // with old ones.
    if (showing_settings)
        return;
    // Starts from the current settings, so that any field without a control here keeps its value.
    KeyingSettings now = operator_settings.current();
    now.wpm = wpm();
    now.frequency = frequency();
    now.volume = volume();
    now.iambic = iambic();
    now.keyer_mode = keyer_mode();
    now.adaptive_lock = adaptive_lock();
    now.soft_edges = soft_edges();
    now.effective_wpm = effective_wpm();
    operator_settings.set(now);
}

void DecoderTab::save_settings()
{
    // The controls need not be read first: apply_controls has already passed each change on to the
    // settings.
    operator_settings.save();
    // Shown whether or not the store could be written.
    InfoBox::show(this, lang.get(QStringLiteral("settings")),
                  lang.get(QStringLiteral("settings_saved")));
}

void DecoderTab::copy_text()
{
    // Copies the whole decoded text, whatever is selected in the view, with a trailing word space
    // if there is one.
    QApplication::clipboard()->setText(decoded_text);
}

void DecoderTab::show_morse_table()
{
    InfoBox::show(this, lang.get(QStringLiteral("morse_table")), decoder_morse::table_text());
}

// --- keying -------------------------------------------------------------

void DecoderTab::set_shown(bool now_shown)
{
    // Hiding the tab leaves the engine's route as it is. The flag alone changes, and show_element
    // reads it when the next sequence begins.
    shown = now_shown;
    if (shown)
        keying.set_route(KeyingEngine::Route::Decoder);
}

// The decoder's keyer runs for this tab and for the game; what it keys is
// shown here either way (the game takes its characters itself), and goes into
// the text when keyed with this tab on show.
void DecoderTab::subscribe()
{
    using Route = KeyingEngine::Route;
    // Each of the three signals carries the route it was keyed on. Anything from another route is
    // dropped here, before it can touch `sequence` or the text.
    connect(&characters, &CharacterStream::element_keyed, this,
            [this](QChar symbol, double, double, Route route) {
                if (route == Route::Decoder)
                    show_element(symbol);
            });
    connect(&characters, &CharacterStream::character_completed, this,
            [this](const QString& code, double, Route route) {
                if (route == Route::Decoder)
                    commit_current_letter(code);
            });
    connect(&characters, &CharacterStream::word_space, this, [this](double, Route route) {
        if (route == Route::Decoder)
            commit_word_space();
    });
}

void DecoderTab::show_element(QChar symbol)
{
    // Decided once, at the first element, and kept for the whole character. If a dot is keyed with
    // the tab hidden and the tab is then opened, the rest of that character shows in the buffer
    // but the character stays out of the text.
    if (sequence.isEmpty())
        keyed_here = shown;
    sequence += symbol;
    buffer_label->setText(sequence);
}

void DecoderTab::commit_current_letter(const QString& code)
{
    // Must be worked out before `sequence` is cleared. The test for an empty sequence matters
    // after clear_text: `keyed_here` may still be true from the elements that were thrown away.
    const bool into_text = keyed_here && !sequence.isEmpty();
    sequence.clear();
    buffer_label->setText(EMPTY_BUFFER);
    // The buffer has been emptied by now in any case, so a character that stays out of the text
    // leaves nothing behind for the next one.
    if (code.isEmpty() || !into_text)
        return;
    // The character comes from the code the stream reports; `sequence` serves only the display and
    // the test above. For ".-" the text gains "A" and the history a line ".- -> A".
    const QString letter = decoder_morse::decode(code);
    decoded_text += letter;
    // `decoded_text` is the master copy, and the view is rewritten from it each time.
    output_text->setPlainText(decoded_text);
    append_plain_paragraph(history_text, code + QStringLiteral(" -> ") + letter);
}

void DecoderTab::commit_word_space()
{
    // Keeps a space from being added at the start of the text or straight after another one.
    if (decoded_text.isEmpty() || decoded_text.endsWith(QLatin1Char(' ')))
        return;
    decoded_text += QLatin1Char(' ');
    output_text->setPlainText(decoded_text);
    append_plain_paragraph(history_text, lang.get(QStringLiteral("space_log")));
}

void DecoderTab::clear_text()
{
    // Clearing the view alone would not be enough: the next letter would bring the old text back
    // from `decoded_text`.
    decoded_text.clear();
    output_text->clear();
    history_text->clear();
    // If a character begun before the clear is still reported as completed, commit_current_letter
    // finds this empty and adds nothing.
    sequence.clear();
    buffer_label->setText(EMPTY_BUFFER);
    keying.reset();
}
