// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "wiring/tab_context.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace chat_protocol {
struct Incoming;
}
class ChatTransport;
class CwChatSession;
class KeyingEngine;
class LanguageManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTextEdit;

// The online chat page: a view of the chat. It holds the connection to the
// chat server (a ChatTransport) and the chat's CW session (CwChatSession:
// the symbols keyed and heard, their playout and the two line decoders),
// shows what they say in its three areas, and forwards what the operator
// does: the room and its change, the nickname and its storage, the text
// chat, the decode box, and each symbol keyed, sent with this tab's id,
// nickname and room. While it is on show the keying engine runs the chat's
// keyer. Everything here lives on the GUI thread; the transport hands over
// statuses, notices and received messages there.
class ChatTab : public QWidget {
    Q_OBJECT
  public:
    // The longest nickname the nickname field takes, in characters.
    static constexpr int MAX_NICK_LENGTH = 32;

    // transport: the connection to the chat server, made by the main window
    // (tests hand in a fake); the tab starts it. session: the chat's CW, made
    // by the main window on the keying engine; the tab owns it from here.
    // own_id: this program's id in the messages it sends, the one the
    // transport knows its echoes by.
    ChatTab(const TabContext& context, std::unique_ptr<ChatTransport> transport,
            std::unique_ptr<CwChatSession> session, const QString& own_id,
            QWidget* parent = nullptr);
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

    // The room this tab is in (or joins once connected).
    const QString& room() const { return current_room; }

  signals:
    // The one way text reaches the three areas: "cw", "rx_tx" or "chat".
    void append_text_signal(const QString& area, const QString& text);

  private:
    void build_ui();
    QLayout* build_top_row();
    QLayout* build_side_column();
    void connect_transport();
    void connect_session();
    void apply_message(const chat_protocol::Incoming& message);
    void insert_cw_text(const QString& text);
    // A connection notice in the chat area; the same again counts up.
    void show_notice(const QString& text);
    QString nickname() const;

    QSettings& settings;
    LanguageManager& lang;
    KeyingEngine& keying;
    const QString client_id;
    const QStringList rooms;
    QString current_room;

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

    std::unique_ptr<ChatTransport> connection;
    // Owned as a child, with its timers.
    CwChatSession* session = nullptr;
    bool shown = false;
    // The notice that is the chat area's last line, and how many times in a
    // row it came (0: the last line is something else).
    QString repeated_notice;
    int notice_repeats = 0;
};
