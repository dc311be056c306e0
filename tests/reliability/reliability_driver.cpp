// SPDX-License-Identifier: GPL-3.0-or-later
#include "reliability_driver.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "audio/sdl_audio_output.h"
#include "chat/chat_tab.h"
#include "chat/cw_chat_session.h"
#include "common/language_manager.h"
#include "decoder/decoder_tab.h"
#include "gui_stall_probe.h"
#include "keying/engine/keying_station.h"
#include "keying/paddle/paddle_reader.h"
#include "support/chat_controls.h"
#include "support/decoder_controls.h"
#include "support/game_controls.h"
#include "support/process_memory.h"
#include "support/selection_controls.h"
#include "support/window_parts.h"
#include "training/character_selection_panel.h"
#include "training/jogo_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDial>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

// The steady clock never jumps with the wall clock. Printed "at" values are compared in
// server_restarts.cpp with times taken in another process, so both sides must keep using this same
// clock.
double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Only the last 400 characters of the text go into the report, which keeps it small after a long
// run; the two counts tell how large the view had grown. An empty document still counts one block
// and one character, so 1 and 1 mean nothing was shown.
QJsonObject view_figures(QTextEdit* view)
{
    const QString text = view->toPlainText();
    return {{"blocks", view->document()->blockCount()},
            {"characters", view->document()->characterCount()},
            {"tail", text.right(400)}};
}

// The main settings store's state, read afresh from its file.
QSettings::Status main_settings_status()
{
    // The report stores this as a number: 0 is NoError, and an access or format error gives a
    // higher one.
    return QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel")).status();
}

// Searches all descendants and compares the whole caption, so the caller must pass the text in the
// language now shown. Gives the first match, or null when no caption is equal.
QPushButton* button_with_text(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// The window is the parent, so it deletes the driver, and window_ stays valid as long as the slots
// can run. sdl_ is null when the audio output is of another type; each use has to check it.
ReliabilityDriver::ReliabilityDriver(MainWindow& window, Options options)
    : QObject(&window), window_(window), options_(std::move(options)),
      probe_(new GuiStallProbe(this)), sdl_(dynamic_cast<SdlAudioOutput*>(&window.platform().audio))
{
    // The game's page is shown from the start: its first showing takes a
    // while, which should not eat into the playback.
    WindowParts(window_).tabs()->setCurrentIndex(options_.start_game_at_ms >= 0 ? 2 : options_.tab);
    // The probe's tick doubles as the polling clock for states that are looked at here rather than
    // signalled: the status label, the held tones and the game's playback.
    connect(probe_, &GuiStallProbe::ticked, this, &ReliabilityDriver::on_tick);
    // Each "rx_tx" signal counts as one symbol, whatever its text holds; text for areas other than
    // these two is ignored.
    connect(WindowParts(window_).chat_tab(), &ChatTab::append_text_signal, this,
            [this](const QString& area, const QString& text) {
                if (area == QLatin1String("rx_tx"))
                    ++rx_tx_symbols_;
                else if (area == QLatin1String("chat"))
                    note_chat_line(text);
            });
    auto* sampler = new QTimer(this);
    connect(sampler, &QTimer::timeout, this, &ReliabilityDriver::sample);
    sampler->start(options_.sample_ms);
    // A negative time means not asked for. 0 is a real request: the click then comes as soon as
    // the event loop runs.
    if (options_.save_at_ms >= 0)
        QTimer::singleShot(options_.save_at_ms, this, &ReliabilityDriver::click_save);
    if (options_.start_game_at_ms >= 0)
        QTimer::singleShot(options_.start_game_at_ms, this, &ReliabilityDriver::start_game);
    // The report reads the live widgets, so it is made as the event loop ends and not in a
    // destructor, when parts of the window could already be gone.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ReliabilityDriver::write_report);
    // Fractions count: 2.5 seconds becomes a 2500 ms timer. With 0 no timer is set, and the
    // program runs until it is told to quit.
    if (options_.seconds > 0)
        QTimer::singleShot(static_cast<int>(options_.seconds * 1000), qApp,
                           &QCoreApplication::quit);
    event_line(QStringLiteral("started"));
}

// Going online and offline is told by the connection's notices, which come
// one by one; the label can go online and offline again between two ticks.
void ReliabilityDriver::note_chat_line(const QString& text)
{
    // The notices are known only by their translated text, so the comparison must use the window's
    // current language. A line that matches neither notice changes no status but is still recorded
    // below.
    if (text == window_.language().get(QStringLiteral("connected_server")))
        note_status(QStringLiteral("online"));
    else if (text == window_.language().get(QStringLiteral("server_disconnected")))
        note_status(QStringLiteral("offline"));
    // Caps the list at 1000 notices of at most 200 characters each, so a run with endless
    // reconnecting cannot swell the report. Statuses are noted before this check and go on being
    // recorded after the cap is reached.
    if (notices_.size() < 1000)
        notices_.append(QJsonObject{{"at", now_ms()}, {"text", text.left(200)}});
}

// "connecting" has no notice: the label is looked at on every tick.
void ReliabilityDriver::on_tick()
{
    // Only a change of the label is acted on, so a label that stays on "connecting" for many ticks
    // gives one status. The last text is stored for every change: connecting, another text,
    // connecting again gives two.
    const QString text = ChatControls(*WindowParts(window_).chat_tab()).status_label->text();
    if (text != last_status_text_) {
        last_status_text_ = text;
        if (text == window_.language().get(QStringLiteral("connecting")))
            note_status(QStringLiteral("connecting"));
    }
    // A peak seen at ticks only: tones held and released between two ticks are not counted.
    if (sdl_)
        most_tones_held_ = std::max(most_tones_held_, sdl_->tones_held());
    // playing_seen_ lets "playing" be printed once per run, whether this tick or start_game() sees
    // the sound first.
    if (!playing_seen_ && options_.start_game_at_ms >= 0 &&
        WindowParts(window_).jogo_tab()->sound_playing() != 0) {
        playing_seen_ = true;
        event_line(QStringLiteral("playing"));
    }
}

void ReliabilityDriver::sample()
{
    // One entry per interval: at the default 100 ms that makes 600 a minute. "rx_tx" is the
    // running total, so the symbols of one interval are the difference between two neighbouring
    // entries.
    samples_.append(QJsonObject{{"at", now_ms()},
                                {"gap", probe_->take_interval_max_ms()},
                                {"rss", process_memory::status_kb("VmRSS")},
                                {"rx_tx", static_cast<qint64>(rx_tx_symbols_)}});
}

// Nothing is filtered here: a repeated key gives a repeated entry. The stored and the printed
// entry each read the clock, so their times can differ slightly.
void ReliabilityDriver::note_status(const QString& key)
{
    statuses_.append(QJsonObject{{"at", now_ms()}, {"key", key}});
    event_line(QStringLiteral("status"), key);
}

void ReliabilityDriver::click_save()
{
    WindowParts(window_).tabs()->setCurrentIndex(0);
    QPushButton* save = button_with_text(WindowParts(window_).decoder_tab(),
                                         window_.language().get(QStringLiteral("save_settings")));
    // Without a matching button no "saved" event is printed, so a process waiting for one runs
    // into its own time limit.
    if (!save)
        return;
    save->click();
    // The box opens without blocking; it is looked for once the loop has run.
    QTimer::singleShot(200, this, [this] {
        // Closing the box leaves the window usable for the rest of the run. If no box is visible
        // by now, "saved" is still printed, with an empty detail; the event alone does not prove
        // that the box came up.
        for (QMessageBox* box : window_.findChildren<QMessageBox*>()) {
            if (box->objectName() == QLatin1String("infoBox") && box->isVisible()) {
                info_box_seen_ = true;
                info_box_text_ = box->text();
                box->close();
            }
        }
        event_line(QStringLiteral("saved"), info_box_seen_ ? info_box_text_ : QString());
    });
}

void ReliabilityDriver::start_game()
{
    // Questions in Morse (a spoken clip may be missing, or silent, and end at
    // once) at a slow speed, so each plays for a while: a quarter of a second
    // for the shortest letter.
    const GameControls game(*WindowParts(window_).jogo_tab());
    // Clicked rather than set, so the button's own click handling runs as it would for an
    // operator. Mode, speed and selection all come before the click on START, which needs them in
    // place.
    if (game.audio_mode_btn->isChecked())
        game.audio_mode_btn->click();
    // At 5 words a minute a dot lasts 1200 / 5 = 240 ms in standard Morse timing, which is the
    // whole of the letter E.
    DecoderControls(*WindowParts(window_).decoder_tab()).wpm_dial->setValue(5);
    // A first start has nothing selected: the operator ticks all letters.
    CharacterSelectionPanel* panel = game.panel;
    // An existing selection is kept as it is.
    if (panel->get_selected_characters().isEmpty())
        SelectionControls(*panel).letters_all->click();
    game.start_button->click();
    event_line(QStringLiteral("game_started"));
    // The click has already run its handlers, so sound may be playing by now; if not, on_tick()
    // reports it later.
    if (WindowParts(window_).jogo_tab()->sound_playing() != 0) {
        playing_seen_ = true;
        event_line(QStringLiteral("playing"));
    }
}

void ReliabilityDriver::event_line(const QString& name, const QString& detail)
{
    // Compact JSON escapes line breaks inside the detail, so one event is exactly one line, as the
    // reading process expects. The flush is needed because output to a pipe is otherwise held back
    // until a buffer fills.
    const QJsonObject line{{"event", name}, {"at", now_ms()}, {"detail", detail}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void ReliabilityDriver::write_report()
{
    // Closes the last, partly elapsed interval, so even a run shorter than one interval has a
    // sample.
    sample();
    DecoderTab* decoder = WindowParts(window_).decoder_tab();
    ChatTab* chat = WindowParts(window_).chat_tab();
    // Settings and view contents are read at this moment, while the lists and peaks were gathered
    // during the run. "tones_held_at_end" is -1 without the SDL output, which sets it apart from a
    // real 0; "most_tones_held" then stays 0.
    const QJsonObject report{{"audio_ok", window_.audio_ok()},
                             {"audio_label", WindowParts(window_).audio_label()->text()},
                             {"language", window_.language().language},
                             {"wpm", decoder->wpm()},
                             {"frequency", decoder->frequency()},
                             {"volume", decoder->volume()},
                             {"iambic", decoder->iambic()},
                             {"nickname", ChatControls(*chat).nick_input->text()},
                             {"settings_status", static_cast<int>(main_settings_status())},
                             {"decoded_text", DecoderControls(*decoder).decoded_text()},
                             {"paddle_present", window_.keying_station().paddle_reader().present()},
                             {"statuses", statuses_},
                             {"notices", notices_},
                             {"samples", samples_},
                             {"max_gap_ms", probe_->overall_max_ms()},
                             {"vm_hwm_kb", process_memory::status_kb("VmHWM")},
                             {"rx_tx_symbols", static_cast<qint64>(rx_tx_symbols_)},
                             {"rx_tx_view", view_figures(ChatControls(*chat).rx_tx_view)},
                             {"cw_view", view_figures(ChatControls(*chat).cw_text)},
                             {"chat_view", view_figures(ChatControls(*chat).chat_view)},
                             {"remote_sequence_length",
                              chat->findChild<CwChatSession*>()->remote_decoder().sequence.size()},
                             {"most_tones_held", most_tones_held_},
                             {"tones_held_at_end", sdl_ ? sdl_->tones_held() : -1},
                             {"info_box_seen", info_box_seen_},
                             {"info_box_text", info_box_text_},
                             {"playing_seen", playing_seen_}};
    // Without a report file the event lines on standard output are all that the run leaves.
    if (options_.out.isEmpty())
        return;
    QFile file(options_.out);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report).toJson());
}
