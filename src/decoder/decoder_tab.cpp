#include "decoder/decoder_tab.h"

#include "app/info_box.h"
#include "audio/audio_output.h"
#include "audio/tone.h"
#include "common/clock.h"
#include "decoder/morse_code.h"
#include "decoder/paddle_device.h"
#include "app/plain_text.h"
#include "common/stored_setting.h"
#include "language_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDial>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QString DOT = QStringLiteral(".");
const QString EMPTY_BUFFER = QStringLiteral("-");

constexpr int WPM_MIN = 5, WPM_MAX = 50, WPM_DEFAULT = 20;
constexpr int FREQ_MIN = 300, FREQ_MAX = 1000, FREQ_DEFAULT = 700;
constexpr int VOL_MIN = 0, VOL_MAX = 100, VOL_DEFAULT = 50;
} // namespace

DecoderTab::DecoderTab(QSettings& store, LanguageManager& catalogue, const Platform& outside,
                       QWidget* parent)
    : QWidget(parent), settings(store), lang(catalogue), world(outside), device(outside.paddle),
      audio(outside.audio)
{
    build_ui();
    load_settings();
    try_open_device();
    timer = new QTimer(this);
    // A coarse timer may fire a few ms late; the keyer's rhythm is this loop.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &DecoderTab::update_loop);
    timer->start(POLL_MS);
    deadline_timer = new QTimer(this);
    deadline_timer->setSingleShot(true);
    deadline_timer->setTimerType(Qt::PreciseTimer);
    connect(deadline_timer, &QTimer::timeout, this, &DecoderTab::update_loop);
    device_reports_arrivals = device.notify_arrival([this] {
        if (!device.is_open())
            update_loop();
    });
    adjust_loop_rate();
}

DecoderTab::~DecoderTab() = default;

void DecoderTab::set_current_tab_source(std::function<int()> source)
{
    tab_index_source = std::move(source);
}

int DecoderTab::current_tab_index() const
{
    return tab_index_source ? tab_index_source() : 0;
}

double DecoderTab::dot_time() const
{
    return 1.2 / std::max(1, wpm());
}

int DecoderTab::wpm() const { return wpm_dial->value(); }
int DecoderTab::frequency() const { return freq_dial->value(); }
int DecoderTab::volume() const { return vol_dial->value(); }
bool DecoderTab::iambic() const { return iambic_check->isChecked(); }
int DecoderTab::effective_wpm() const { return effective_spin->value(); }
bool DecoderTab::device_present() const { return device.is_open(); }

// --- layout -------------------------------------------------------------

DecoderTab::DialUnit DecoderTab::create_dial(const QString& title, int minimum, int maximum,
                                             int value)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* title_label = new QLabel(title);
    title_label->setAlignment(Qt::AlignCenter);
    auto* dial = new QDial;
    dial->setRange(minimum, maximum);
    dial->setValue(value);
    dial->setNotchesVisible(true);
    dial->setFixedSize(110, 110);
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
    controls_row->addWidget(wpm_widget);
    controls_row->addWidget(freq_widget);
    controls_row->addWidget(vol_widget);

    auto* side = new QVBoxLayout;
    iambic_check = new QCheckBox(lang.get(QStringLiteral("basic_iambic_mode")));
    ms_ref_label = new QLabel(QStringLiteral("Dot ref.: - ms"));
    auto* save_button = new QPushButton(lang.get(QStringLiteral("save_settings")));
    // The exercises' overall speed (Farnsworth): characters at the WPM speed,
    // the silences between them stretched. The lowest value reads "off".
    effective_spin = new QSpinBox;
    effective_spin->setObjectName(QStringLiteral("effectiveSpeed"));
    effective_spin->setRange(0, WPM_MAX);
    effective_spin->setSpecialValueText(lang.get(QStringLiteral("effective_off")));
    effective_spin->setSuffix(QStringLiteral(" WPM"));
    effective_spin->setPrefix(lang.get(QStringLiteral("effective_speed")) + QStringLiteral(" "));
    side->addWidget(iambic_check);
    side->addWidget(effective_spin);
    side->addWidget(ms_ref_label);
    side->addStretch();
    side->addWidget(save_button);
    controls_row->addLayout(side);
    root->addWidget(controls);

    auto* content = new QHBoxLayout;
    auto* text_group = new QGroupBox(lang.get(QStringLiteral("converted_text")));
    auto* text_layout = new QVBoxLayout(text_group);
    output_text = new QTextEdit;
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
    history_text->setReadOnly(true);
    keep_no_undo_history(history_text);
    live_layout->addWidget(history_text);

    content->addWidget(text_group, 3);
    content->addWidget(live_group, 2);
    root->addLayout(content);

    connect(wpm_dial, &QDial::valueChanged, this, &DecoderTab::on_wpm_changed);
    connect(freq_dial, &QDial::valueChanged, this,
            [this](int value) { freq_value->setText(QStringLiteral("%1 Hz").arg(value)); });
    connect(vol_dial, &QDial::valueChanged, this,
            [this](int value) { vol_value->setText(QStringLiteral("%1%").arg(value)); });
    connect(save_button, &QPushButton::clicked, this, &DecoderTab::save_settings);
    connect(clear_button, &QPushButton::clicked, this, &DecoderTab::clear_text);
    connect(copy_button, &QPushButton::clicked, this, &DecoderTab::copy_text);
    connect(table_button, &QPushButton::clicked, this, &DecoderTab::show_morse_table);
}

void DecoderTab::on_wpm_changed(int value)
{
    wpm_value->setText(QStringLiteral("%1 WPM").arg(value));
    update_wpm_reference();
}

void DecoderTab::update_wpm_reference()
{
    ms_ref_label->setText(QStringLiteral("Dot ref.: ") +
                          QString::number(dot_time() * 1000.0, 'f', 1) + QStringLiteral(" ms"));
}

// --- settings -----------------------------------------------------------

void DecoderTab::load_settings()
{
    wpm_dial->setValue(StoredSetting::whole_number(settings, QStringLiteral("wpm"), WPM_DEFAULT));
    freq_dial->setValue(
        StoredSetting::whole_number(settings, QStringLiteral("frequency"), FREQ_DEFAULT));
    vol_dial->setValue(StoredSetting::whole_number(settings, QStringLiteral("volume"), VOL_DEFAULT));
    iambic_check->setChecked(StoredSetting::flag(settings, QStringLiteral("iambic")));
    effective_spin->setValue(
        StoredSetting::whole_number(settings, QStringLiteral("effective_wpm"), 0));
    on_wpm_changed(wpm_dial->value());
    freq_value->setText(QStringLiteral("%1 Hz").arg(freq_dial->value()));
    vol_value->setText(QStringLiteral("%1%").arg(vol_dial->value()));
}

void DecoderTab::save_settings()
{
    settings.setValue(QStringLiteral("wpm"), wpm_dial->value());
    settings.setValue(QStringLiteral("frequency"), freq_dial->value());
    settings.setValue(QStringLiteral("volume"), vol_dial->value());
    settings.setValue(QStringLiteral("iambic"),
                      iambic_check->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    settings.setValue(QStringLiteral("effective_wpm"), effective_spin->value());
    settings.sync();
    // Shown whether or not the store could be written.
    InfoBox::show(this, lang.get(QStringLiteral("settings")),
                  lang.get(QStringLiteral("settings_saved")));
}

void DecoderTab::copy_text()
{
    QApplication::clipboard()->setText(decoded_text);
}

void DecoderTab::show_morse_table()
{
    InfoBox::show(this, lang.get(QStringLiteral("morse_table")), decoder_morse::table_text());
}

// --- engine -------------------------------------------------------------

void DecoderTab::update_loop()
{
    if (!device.is_open())
        try_open_device();
    read_hid();
    const double now = world.monotonic.now();
    const int tab = current_tab_index();
    if (tab == 0 || tab == 2) {
        process_keyer(now);
        arm_deadline(now);
    }
    adjust_loop_rate();
}

bool DecoderTab::keyer_idle() const
{
    const Keyer& k = keyer_state;
    return !k.element_active && !(k.gap_active && !k.word_committed);
}

void DecoderTab::adjust_loop_rate()
{
    if (!timer || !timer->isActive())
        return;
    const bool rest = device_reports_arrivals && !device.is_open() && keyer_idle();
    const int interval = rest ? RESTING_POLL_MS : POLL_MS;
    if (timer->interval() != interval)
        timer->start(interval);
}

void DecoderTab::arm_deadline(double now)
{
    // Only while the loop itself runs (tests that drive the loop by hand stop it).
    if (!timer || !timer->isActive())
        return;
    const Keyer& k = keyer_state;
    double due = -1.0;
    if (k.element_active)
        due = k.element_end_time;
    else if (raw_dot || raw_dash)
        due = k.next_element_start_time;
    else if (k.gap_active && !k.letter_committed)
        due = k.gap_start_time + letter_gap_time();
    else if (k.gap_active && !k.word_committed)
        due = k.gap_start_time + word_gap_time();
    const double wait_ms = (due - now) * 1000.0;
    // Later than the next regular tick, or already past: the loop handles it.
    if (due < 0.0 || wait_ms <= 0.0 || wait_ms >= POLL_MS)
        return;
    deadline_timer->start(static_cast<int>(std::ceil(wait_ms)));
}

void DecoderTab::try_open_device()
{
    if (device.is_open())
        return;
    if (!device.open()) {
        raw_dot = 0;
        raw_dash = 0;
    }
}

void DecoderTab::drop_device()
{
    device.close();
    raw_dot = 0;
    raw_dash = 0;
}

void DecoderTab::read_hid()
{
    if (!device.is_open())
        return;
    unsigned char report[2] = {0, 0};
    // The kernel queues reports, so nothing is lost by not waiting: a wait
    // here would only hold the GUI thread and make every tick late.
    const int count = device.read(report, sizeof report, READ_TIMEOUT_MS);
    if (count < 0) {
        drop_device(); // unplugged or failed: look for it again next tick
        return;
    }
    if (count >= 2) {
        raw_dot = report[0] != 0 ? 1 : 0;
        raw_dash = report[1] != 0 ? 1 : 0;
    }
    // Fewer than 2 bytes: an interface that reports only changes keeps a held contact held.
}

void DecoderTab::process_keyer(double now)
{
    const Keyer::Tick tick =
        keyer_state.process_keyer(now, raw_dot != 0, raw_dash != 0, dot_time(), iambic());
    if (!tick.started_symbol.isEmpty()) {
        play_symbol_tone(tick.started_symbol);
        buffer_label->setText(keyer_state.current_sequence());
    }
    if (tick.letter_due)
        commit_current_letter(tick.completed);
    if (tick.word_due)
        commit_word_space();
}

void DecoderTab::play_symbol_tone(const QString& symbol)
{
    if (!audio.is_open())
        return;
    const double duration = (symbol == DOT) ? dot_time() : dash_time();
    if (auto tone = generate_tone(frequency(), duration, volume()))
        audio.play_tone(std::move(*tone));
}

void DecoderTab::commit_current_letter(const QString& sequence)
{
    if (sequence.isEmpty())
        return;
    const QString letter = decoder_morse::decode(sequence);
    current_character = sequence;
    character_ready = true;
    if (current_tab_index() == 0) {
        decoded_text += letter;
        output_text->setPlainText(decoded_text);
        append_plain_paragraph(history_text, sequence + QStringLiteral(" -> ") + letter);
    }
    buffer_label->setText(EMPTY_BUFFER);
}

void DecoderTab::commit_word_space()
{
    if (decoded_text.isEmpty() || decoded_text.endsWith(QLatin1Char(' ')))
        return;
    decoded_text += QLatin1Char(' ');
    output_text->setPlainText(decoded_text);
    append_plain_paragraph(history_text, lang.get(QStringLiteral("space_log")));
}

void DecoderTab::clear_text()
{
    decoded_text.clear();
    output_text->clear();
    history_text->clear();
    buffer_label->setText(EMPTY_BUFFER);
    keyer_state.reset_decoder_state();
}
