// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/cw_line_decoder.h"
#include "chat/cw_playout.h"
#include "common/tab_context.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

namespace chat_protocol {
struct Incoming;
}
class ChatTransport;
class Clock;
class CharacterStream;
class KeyingEngine;
class OperatorSettings;
class LanguageManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTextEdit;
class QTimer;

// The online chat page. It owns the connection to the chat server (through a
// ChatTransport), the room list and the change of room, the nickname and its
// storage, the text chat, and the two CW decoders (the local keying, and
// every remote sender together). While it is on show the keying engine runs
// the chat's keyer, and every symbol is sent as it starts. Everything here
// lives on the GUI thread; the transport hands over statuses, notices and
// received messages there.
class ChatTab : public QWidget {
    Q_OBJECT
  public:
    static constexpr int DECODER_MS = 20;

    // The longest nickname the nickname field takes, in characters.
    static constexpr int MAX_NICK_LENGTH = 32;

    // transport: the connection to the chat server, made by the main window
    // (tests hand in a fake); the tab starts it. own_id: this program's id
    // in the messages it sends, the one the transport knows its echoes by.
    ChatTab(const TabContext& context, std::unique_ptr<ChatTransport> transport,
            const QString& own_id, QWidget* parent = nullptr);
    ~ChatTab() override;

    // The main window says when this tab is on show: the chat's keyer runs then.
    void set_shown(bool shown);

    // Rooms, nickname and text chat.
    void route_text(const QString& area, const QString& text);
    void change_room(const QString& room);
    void save_nickname();
    void send_message();
    void manual_reconnect();
    void update_rooms(const QStringList& counts);

    // Keying and decoding.
    // A symbol keyed here, started at `started` on the engine's steady clock
    // (now when not given), at the speed it was keyed at (the operator's
    // when not given).
    void send_symbol(const QString& symbol, std::optional<double> started = std::nullopt,
                     std::optional<double> keyed_wpm = std::nullopt);
    // Sounds a remote symbol at its play time (wall-clock seconds).
    void play_symbol(const QString& symbol, double wpm, double play_time);
    void take_remote_symbol(const QString& symbol, double wpm, const QString& nick);
    // A received cw: scheduled by the playout, then taken in (shown, played,
    // decoded) at its play time, now or later by the playout timer.
    void receive_remote_symbol(const chat_protocol::Incoming& message);
    // Takes in every scheduled symbol whose play time has come.
    void play_due_symbols();
    // One turn of both decoders, the local keying's and the remote senders'.
    void process_decoders();
    void process_decoder_side(bool is_remote);

    // What the two decoders hold now, the local keying's and the remote
    // senders', and who was heard last; read-only, as a status line would.
    const CwLineDecoder& local_decoder() const { return local_side; }
    const CwLineDecoder& remote_decoder() const { return remote_side; }
    const QString& remote_sender() const { return remote_nick; }
    // The room this tab is in (or joins once connected).
    const QString& room() const { return current_room; }

  signals:
    // The one way text reaches the three areas: "cw", "rx_tx" or "chat".
    void append_text_signal(const QString& area, const QString& text);
    // A remote cw was scheduled: when it arrived and when it will sound
    // (wall-clock seconds), and the sender's t when it came with one. What
    // a listener hears of the network's jitter can be read from these.
    void remote_symbol_scheduled(double arrival, double play_time, bool timed, qint64 t_ms);

  private:
    struct ScheduledSymbol {
        QString symbol;
        double wpm;
        QString nick;
        CwLineDecoder::Spacing spacing;
    };
    // Shows and decodes a remote symbol as sounding at play_time, after a
    // silence the sender keyed or the playout re-timed.
    void show_remote_symbol(const QString& symbol, double wpm, const QString& nick,
                            double play_time,
                            CwLineDecoder::Spacing spacing = CwLineDecoder::Spacing::Keyed);
    void arm_playout_timer();
    // One pass of a side's decoder at `now` (wall-clock seconds).
    void pass_side(bool is_remote, double now);
    // A time of the engine's steady clock on the wall clock.
    double on_wall(double steady_time) const;
    void wake_decoders();
    bool decoders_empty() const;
    void build_ui();
    QLayout* build_top_row();
    QLayout* build_side_column();
    void connect_transport();
    void start_timers();
    void apply_message(const chat_protocol::Incoming& message);
    void insert_cw_text(const QString& text);
    // A connection notice in the chat area; the same again counts up.
    void show_notice(const QString& text);
    QString nickname() const;

    QSettings& settings;
    LanguageManager& lang;
    const Platform& platform;
    KeyingEngine& keying;
    CharacterStream& characters;
    OperatorSettings& operator_settings;
    const QString client_id;
    const QStringList rooms;
    QString current_room;

    QString remote_nick;
    CwLineDecoder remote_side;
    CwLineDecoder local_side;

    QComboBox* room_combo = nullptr;
    QLineEdit* nick_input = nullptr;
    QPushButton* save_nick_button = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* connect_button = nullptr;
    QTextEdit* cw_text = nullptr;
    QCheckBox* decode_checkbox = nullptr;
    QTextEdit* rx_tx_view = nullptr;
    QTextEdit* chat_view = nullptr;
    QLineEdit* message_input = nullptr;
    QPushButton* send_button = nullptr;
    QLabel* limit_label = nullptr;
    QTimer* decoder_timer = nullptr;
    QTimer* playout_timer = nullptr;
    CwPlayout playout;

    const Clock& wall;
    std::unique_ptr<ChatTransport> connection;
    // Remote symbols waiting for their play time (wall-clock seconds).
    std::multimap<double, ScheduledSymbol> scheduled;
    bool shown = false;
    // The notice that is the chat area's last line, and how many times in a
    // row it came (0: the last line is something else).
    QString repeated_notice;
    int notice_repeats = 0;
};
