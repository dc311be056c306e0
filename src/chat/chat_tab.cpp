// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_tab.h"

#include "chat/chat_protocol.h"
#include "chat/chat_transport.h"
#include "chat/cw_chat_session.h"
#include "common/language_manager.h"
#include "common/stored_setting.h"
#include "keying/engine/keying_engine.h"
#include "ui/plain_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const QString AREA_CW = QStringLiteral("cw");
const QString AREA_RX_TX = QStringLiteral("rx_tx");
const QString AREA_CHAT = QStringLiteral("chat");
const QString START_ROOM = QStringLiteral("CW Room");
const QString NICK_KEY = QStringLiteral("cw_nickname");
const QString DEFAULT_NICK = QStringLiteral("Operador");
constexpr int MESSAGE_MAX_LENGTH = 50;
constexpr int ROOM_NICK_GAP_PX = 200;
constexpr int SIDE_MIN_WIDTH = 260;
constexpr int RX_TX_MIN_HEIGHT = 250;
// The three areas keep about their latest lines only: a peer sending a
// thousand symbols (or chat lines) a second would otherwise grow them, the
// memory and the work of laying them out without end. The character bound
// matters only for a peer's over-long lines; ordinary ones stay far inside it.
constexpr int MAX_AREA_LINES = 2000;
constexpr int MAX_AREA_CHARACTERS = 500000;

const QString CW_TEXT_STYLE = QStringLiteral(
    "QTextEdit { background-color: #05080C; border: 1px solid #2F3B45; border-radius: 8px; "
    "padding: 18px; font-size: 26px; font-weight: bold; color: #FFD166; }");
const QString LIMIT_LABEL_STYLE = QStringLiteral("color: gray; font-size: 10px;");

void scroll_to_end(QTextEdit* view)
{
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}
} // namespace

ChatTab::ChatTab(const TabContext& context, std::unique_ptr<ChatTransport> transport,
                 std::unique_ptr<CwChatSession> cw_session, const QString& own_id, QWidget* parent)
    : QWidget(parent), settings(context.settings), lang(context.lang), keying(context.keying),
      client_id(own_id), rooms(chat_protocol::room_names()), current_room(START_ROOM),
      connection(std::move(transport)), session(cw_session.release())
{
    // Qt owns it from here, with its timers, as a child of the tab.
    session->setParent(this);
    connect(this, &ChatTab::append_text_signal, this, &ChatTab::route_text);
    build_ui();
    connect_transport();
    connect_session();
    connection->start();
}

ChatTab::~ChatTab() = default;

// --- layout -------------------------------------------------------------

void ChatTab::build_ui()
{
    auto* main_column = new QVBoxLayout;
    main_column->addLayout(build_top_row());
    cw_text = new QTextEdit;
    cw_text->setObjectName(QStringLiteral("chatCw"));
    cw_text->setReadOnly(true);
    keep_no_undo_history(cw_text);
    cw_text->setStyleSheet(CW_TEXT_STYLE);
    main_column->addWidget(cw_text, 1);
    decode_checkbox = new QCheckBox(lang.get(QStringLiteral("decode_remote_cw")));
    decode_checkbox->setObjectName(QStringLiteral("chatDecodeRemote"));
    decode_checkbox->setChecked(true);
    main_column->addWidget(decode_checkbox);

    auto* root = new QHBoxLayout(this);
    root->addLayout(main_column, 4);
    root->addLayout(build_side_column(), 1);

    // Only now: selecting the start room above must not count as a change.
    connect(room_combo, &QComboBox::currentTextChanged, this, &ChatTab::change_room);
    connect(save_nick_button, &QPushButton::clicked, this, &ChatTab::save_nickname);
    connect(connect_button, &QPushButton::clicked, this, &ChatTab::manual_reconnect);
    connect(send_button, &QPushButton::clicked, this, &ChatTab::send_message);
}

QLayout* ChatTab::build_top_row()
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(lang.get(QStringLiteral("room_label"))));
    room_combo = new QComboBox;
    room_combo->setObjectName(QStringLiteral("chatRoom"));
    room_combo->addItems(rooms);
    room_combo->setCurrentIndex(static_cast<int>(rooms.indexOf(current_room)));
    row->addWidget(room_combo);
    row->addSpacing(ROOM_NICK_GAP_PX);
    row->addWidget(new QLabel(lang.get(QStringLiteral("nick_label"))));
    nick_input = new QLineEdit;
    nick_input->setObjectName(QStringLiteral("chatNick"));
    nick_input->setPlaceholderText(QStringLiteral("Nickname / Callsign"));
    // The server drops messages whose nickname is longer: better not to let
    // one be typed than to lose every message silently.
    nick_input->setMaxLength(MAX_NICK_LENGTH);
    nick_input->setText(StoredSetting::text(settings, NICK_KEY, DEFAULT_NICK));
    row->addWidget(nick_input);
    save_nick_button = new QPushButton(lang.get(QStringLiteral("save")));
    save_nick_button->setObjectName(QStringLiteral("chatSaveNick"));
    row->addWidget(save_nick_button);
    row->addStretch();
    status_label = new QLabel(lang.get(QStringLiteral("disconnected")));
    status_label->setObjectName(QStringLiteral("chatStatus"));
    row->addWidget(status_label);
    connect_button = new QPushButton(lang.get(QStringLiteral("reconnect")));
    connect_button->setObjectName(QStringLiteral("chatReconnect"));
    row->addWidget(connect_button);
    return row;
}

QLayout* ChatTab::build_side_column()
{
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(QStringLiteral("TX/RX")));
    rx_tx_view = new QTextEdit;
    rx_tx_view->setObjectName(QStringLiteral("chatRxTx"));
    rx_tx_view->setReadOnly(true);
    keep_no_undo_history(rx_tx_view);
    rx_tx_view->setMinimumSize(SIDE_MIN_WIDTH, RX_TX_MIN_HEIGHT);
    column->addWidget(rx_tx_view);
    column->addWidget(new QLabel(lang.get(QStringLiteral("text_chat"))));
    chat_view = new QTextEdit;
    chat_view->setObjectName(QStringLiteral("chatText"));
    chat_view->setReadOnly(true);
    keep_no_undo_history(chat_view);
    chat_view->setMinimumWidth(SIDE_MIN_WIDTH);
    column->addWidget(chat_view);

    auto* message_row = new QHBoxLayout;
    message_input = new QLineEdit;
    message_input->setObjectName(QStringLiteral("chatMessage"));
    message_input->setMaxLength(MESSAGE_MAX_LENGTH);
    message_input->setPlaceholderText(lang.get(QStringLiteral("message_placeholder")));
    message_row->addWidget(message_input);
    send_button = new QPushButton(lang.get(QStringLiteral("send")));
    send_button->setObjectName(QStringLiteral("chatSend"));
    message_row->addWidget(send_button);
    column->addLayout(message_row);

    limit_label = new QLabel(lang.get(QStringLiteral("max_characters")));
    limit_label->setObjectName(QStringLiteral("chatLimit"));
    limit_label->setStyleSheet(LIMIT_LABEL_STYLE);
    column->addWidget(limit_label);
    return column;
}

void ChatTab::connect_transport()
{
    // The keys are translated here, on the GUI thread, like every other text.
    connect(connection.get(), &ChatTransport::status_changed, this,
            [this](const QString& key) { status_label->setText(lang.get(key)); });
    connect(connection.get(), &ChatTransport::notice, this,
            [this](const QString& key) { show_notice(lang.get(key)); });
    connect(connection.get(), &ChatTransport::message_received, this, &ChatTab::apply_message);
}

// What the session keys, hears and decodes is shown here; what it keys goes
// out through the connection, with this tab's id, nickname and room.
void ChatTab::connect_session()
{
    session->set_own_nick(nickname());
    session->set_decoding(decode_checkbox->isChecked());
    connect(nick_input, &QLineEdit::textChanged, this,
            [this] { session->set_own_nick(nickname()); });
    connect(decode_checkbox, &QCheckBox::toggled, session, &CwChatSession::set_decoding);
    connect(session, &CwChatSession::symbol_shown, this,
            [this](const QString& symbol) { emit append_text_signal(AREA_RX_TX, symbol); });
    connect(session, &CwChatSession::line_decoded, this,
            [this](const QString& line) { emit append_text_signal(AREA_CW, line); });
    // Sent whether or not a connection is open: the transport drops it if not.
    connect(session, &CwChatSession::symbol_keyed, this,
            [this](const QString& symbol, int wpm, qint64 t_ms) {
                connection->send_cw({client_id, nickname(), current_room, symbol, wpm, t_ms});
            });
}

void ChatTab::set_shown(bool now_shown)
{
    shown = now_shown;
    if (shown)
        keying.set_route(KeyingEngine::Route::Chat);
}

void ChatTab::route_text(const QString& area, const QString& text)
{
    QTextEdit* view = area == AREA_CW ? cw_text : area == AREA_RX_TX ? rx_tx_view : chat_view;
    if (view == chat_view)
        notice_repeats = 0; // any line in the chat ends a run of one notice
    if (view == cw_text)
        insert_cw_text(text);
    else
        append_plain_paragraph(view, text);
    trim_oldest_paragraphs(view, MAX_AREA_LINES, MAX_AREA_CHARACTERS);
}

// Offline, the connection retries every 2 s and says so each time: the same
// notice again takes the place of the last line, with a count, rather than
// burying the conversation under one line per try.
void ChatTab::show_notice(const QString& text)
{
    if (notice_repeats > 0 && text == repeated_notice) {
        ++notice_repeats;
        replace_last_paragraph(chat_view, text + QStringLiteral(" (\u00d7%1)").arg(notice_repeats));
        return;
    }
    emit append_text_signal(AREA_CHAT, text);
    repeated_notice = text;
    notice_repeats = 1;
}

void ChatTab::insert_cw_text(const QString& text)
{
    // Decoded lines go in at the area's own cursor, as plain text: nicknames
    // come from the network and are never read as markup. A selection the
    // user made is left standing (inserting through the widget's cursor
    // itself would replace the selected text with the new line).
    QTextCursor cursor = cw_text->textCursor();
    const bool selecting = cursor.hasSelection();
    cursor.clearSelection();
    cursor.insertText(text);
    if (!selecting)
        cw_text->setTextCursor(cursor);
    scroll_to_end(cw_text);
}

void ChatTab::update_rooms(const QStringList& counts)
{
    // Showing counts is no change of room: nothing may reach change_room.
    const QSignalBlocker blocker(room_combo);
    room_combo->clear();
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        const QString count = i < counts.size() ? counts.at(i) : QStringLiteral("0");
        room_combo->addItem(QStringLiteral("%1 (%2)").arg(rooms.at(i), count));
    }
    room_combo->setCurrentIndex(static_cast<int>(rooms.indexOf(current_room)));
}

void ChatTab::change_room(const QString& room)
{
    const qsizetype bracket = room.indexOf(QStringLiteral(" ("));
    current_room = bracket < 0 ? room : room.left(bracket);
    cw_text->clear();
    rx_tx_view->clear();
    chat_view->clear();
    emit append_text_signal(AREA_CHAT, lang.get(QStringLiteral("joined_room")) + QLatin1Char(' ') +
                                           current_room);
    connection->send_json(chat_protocol::write_join_room(current_room));
}

void ChatTab::save_nickname()
{
    settings.setValue(NICK_KEY, nickname());
    settings.sync();
    emit append_text_signal(AREA_CHAT, lang.get(QStringLiteral("nickname_saved")));
}

void ChatTab::send_message()
{
    const QString text = message_input->text().trimmed();
    if (text.isEmpty())
        return;
    connection->send_json(chat_protocol::write_chat(client_id, nickname(), current_room, text));
    message_input->clear();
}

void ChatTab::manual_reconnect()
{
    emit append_text_signal(AREA_CHAT, lang.get(QStringLiteral("reconnecting")));
    connection->manual_reconnect();
}

void ChatTab::apply_message(const chat_protocol::Incoming& message)
{
    using Kind = chat_protocol::Incoming::Kind;
    switch (message.kind) {
    case Kind::Rooms:
        update_rooms(message.room_counts);
        break;
    case Kind::Chat:
        emit append_text_signal(AREA_CHAT, message.nick + QStringLiteral(": ") + message.message);
        break;
    case Kind::Cw:
        session->receive_remote_symbol(message);
        break;
    case Kind::Ignored:
    case Kind::Failure:
        break;
    }
}

QString ChatTab::nickname() const
{
    return nick_input->text().trimmed();
}
