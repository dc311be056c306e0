// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_tab.h"

#include "audio/audio_output.h"
#include "audio/tone.h"
#include "chat/chat_protocol.h"
#include "chat/chat_transport.h"
#include "common/clock.h"
#include "common/language_manager.h"
#include "common/stored_setting.h"
#include "keying/character_stream.h"
#include "keying/keyer_mode_kind.h"
#include "keying/keying_engine.h"
#include "keying/operator_settings.h"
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
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QString AREA_CW = QStringLiteral("cw");
const QString AREA_RX_TX = QStringLiteral("rx_tx");
const QString AREA_CHAT = QStringLiteral("chat");
const QString START_ROOM = QStringLiteral("CW Room");
const QString NICK_KEY = QStringLiteral("cw_nickname");
const QString DEFAULT_NICK = QStringLiteral("Operador");
constexpr int MESSAGE_MAX_LENGTH = 50;
// Play times are sums of milliseconds in doubles: a gap of exactly three units
// may come out a hair short of them.
constexpr double SILENCE_ROUNDING_S = 1e-6;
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
                 const QString& own_id, QWidget* parent)
    : QWidget(parent), settings(context.settings), lang(context.lang), platform(context.platform),
      keying(context.keying), characters(context.characters),
      operator_settings(context.operator_settings), client_id(own_id),
      rooms(chat_protocol::room_names()), current_room(START_ROOM), wall(context.platform.wall),
      connection(std::move(transport))
{
    connect(this, &ChatTab::append_text_signal, this, &ChatTab::route_text);
    build_ui();
    connect_transport();
    connection->start();
    start_timers();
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

// The decoders' timer ticks only while a side holds a sequence or a line, so
// an idle program does not wake every few milliseconds; its ticks still check
// everything themselves. Keying needs no timer here: the keying engine says
// when each symbol starts.
void ChatTab::start_timers()
{
    decoder_timer = new QTimer(this);
    decoder_timer->setObjectName(QStringLiteral("chatDecoders"));
    decoder_timer->setInterval(DECODER_MS);
    connect(decoder_timer, &QTimer::timeout, this, &ChatTab::process_decoders);
    playout_timer = new QTimer(this);
    playout_timer->setObjectName(QStringLiteral("chatPlayout"));
    playout_timer->setSingleShot(true);
    // A symbol's play time is its rhythm: a coarse timer would be 5 % late.
    playout_timer->setTimerType(Qt::PreciseTimer);
    connect(playout_timer, &QTimer::timeout, this, &ChatTab::play_due_symbols);
    // Each symbol keyed here goes out as soon as it is known, with the time
    // it started: a clocked one as it starts, a hand-keyed one once it has
    // ended and its length says dot or dash.
    connect(&characters, &CharacterStream::element_keyed, this,
            [this](QChar symbol, double start, double wpm, KeyingEngine::Route route) {
                if (route == KeyingEngine::Route::Chat)
                    send_symbol(QString(symbol), start, wpm);
            });
}

void ChatTab::set_shown(bool now_shown)
{
    shown = now_shown;
    if (shown)
        keying.set_route(KeyingEngine::Route::Chat);
}

void ChatTab::wake_decoders()
{
    if (decoder_timer && !decoder_timer->isActive())
        decoder_timer->start();
}

bool ChatTab::decoders_empty() const
{
    return remote_side.sequence.isEmpty() && remote_side.current_text.isEmpty() &&
           local_side.sequence.isEmpty() && local_side.current_text.isEmpty();
}

// --- text areas, rooms, nickname, text chat -------------------------------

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
        receive_remote_symbol(message);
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

// --- keying and decoding --------------------------------------------------

// The sidetone of a symbol keyed here is already sounding: the keying engine
// makes it in the sound stream.
void ChatTab::send_symbol(const QString& symbol, std::optional<double> started,
                          std::optional<double> keyed_wpm)
{
    // Each symbol goes out at the speed it was keyed at (hand keying: the
    // speed read from it), so that peers sound and space it as it was keyed.
    const int wpm = keyed_wpm && *keyed_wpm > 0
                        ? std::clamp(static_cast<int>(std::lround(*keyed_wpm)), 5, 50)
                        : operator_settings.current().wpm;
    emit append_text_signal(AREA_RX_TX, symbol);
    // The own line is read on the element's exact start, not on when this
    // thread heard of it: under load the engine's events come late and in
    // bunches, and their arrival would split letters and join others. The
    // silence that ended as it started is judged first, as a tick would have.
    const double start = started.value_or(keying.clock().now());
    const double start_on_wall = on_wall(start);
    if (decode_checkbox->isChecked())
        pass_side(false, start_on_wall + SILENCE_ROUNDING_S);
    local_side.add_symbol(symbol, start_on_wall, wpm);
    wake_decoders();
    // Sent whether or not a connection is open: the transport drops it if not.
    // t is the element's exact start on our monotonic clock (the engine's),
    // which a receiver uses to play our symbols with our spacing.
    const qint64 t_ms = std::llround(start * 1000.0);
    connection->send_cw({client_id, nickname(), current_room, symbol, wpm, t_ms});
}

// Remote tones go into the keying engine's stream at their play time, so a
// sender's rhythm is kept to the sample whatever this thread is doing.
void ChatTab::play_symbol(const QString& symbol, double wpm, double play_time)
{
    // The protocol's bound keeps a peer's tiny speed from asking for hours of
    // samples at once (a dash of 3.6 s at most); it is applied here as well, so
    // the tone stays bounded whoever hands the speed in. Local speeds (5 to
    // 50 WPM) lie far inside it and keep their exact length.
    const double length = chat_protocol::remote_symbol_seconds(symbol, wpm);
    // No samples (a length too short to sound): silence.
    const KeyingSettings& tone = operator_settings.current();
    auto samples = synthesize_tone(tone.frequency, length, tone.volume / 100.0);
    if (!samples)
        return;
    // Play times are on the wall clock; the engine keeps the steady one.
    const double at = keying.clock().now() + (play_time - wall.now());
    // A peer may send symbols far faster than they can sound; once the
    // engine holds as many tones as it can, the rest are not played.
    keying.play_tone_at(std::move(*samples), at);
}

void ChatTab::take_remote_symbol(const QString& symbol, double wpm, const QString& nick)
{
    const double now = wall.now();
    play_symbol(symbol, wpm, now);
    show_remote_symbol(symbol, wpm, nick, now);
}

void ChatTab::show_remote_symbol(const QString& symbol, double wpm, const QString& nick,
                                 double play_time, CwLineDecoder::Spacing spacing)
{
    // The decoder reads the gaps as they sound, not as they arrived. A letter
    // gap played exactly (three units to the sample) ends at the very moment
    // the next symbol starts, which no 20 ms tick would ever fall between:
    // the silence that ends here is judged first, as a tick would judge it.
    if (decode_checkbox->isChecked())
        pass_side(true, play_time + SILENCE_ROUNDING_S);
    remote_nick = nick;
    remote_side.add_symbol(symbol, play_time, wpm, spacing);
    wake_decoders();
    emit append_text_signal(AREA_RX_TX, symbol);
}

void ChatTab::receive_remote_symbol(const chat_protocol::Incoming& message)
{
    const double arrival = wall.now();
    const std::optional<double> play =
        playout.schedule(message.client_id, arrival,
                         chat_protocol::remote_symbol_seconds(message.symbol, message.wpm),
                         chat_protocol::remote_unit_seconds(message.wpm), message.t_ms);
    // A sender far ahead of its own sound (a flood): shown and decoded as it
    // comes, but not sounded, as its tones could never keep up.
    if (!play) {
        show_remote_symbol(message.symbol, message.wpm, message.nick, arrival);
        return;
    }
    emit remote_symbol_scheduled(arrival, *play, message.t_ms.has_value(),
                                 message.t_ms.value_or(0));
    // The tone is handed to the engine now, to start at its exact sample; what
    // is shown and decoded follows at the play time.
    play_symbol(message.symbol, message.wpm, *play);
    // Without the sender's time the playout sets the silence before it (whole
    // units inside a letter, the arrival spacing, jitter and all, between
    // letters and words): no sign of a hand for the decoder to learn from.
    const auto spacing =
        message.t_ms ? CwLineDecoder::Spacing::Keyed : CwLineDecoder::Spacing::Retimed;
    scheduled.emplace(*play, ScheduledSymbol{message.symbol, message.wpm, message.nick, spacing});
    play_due_symbols();
}

void ChatTab::play_due_symbols()
{
    const double now = wall.now();
    while (!scheduled.empty()) {
        const auto first = scheduled.begin();
        // Due, or impossibly far ahead (the wall clock was set back): now.
        const bool far_ahead =
            first->first - now > CwPlayout::MAX_WAIT_SECONDS + CwPlayout::MAX_DELAY_SECONDS;
        if (first->first > now && !far_ahead)
            break;
        const ScheduledSymbol due = first->second;
        const double play_time = far_ahead ? now : first->first;
        scheduled.erase(first);
        show_remote_symbol(due.symbol, due.wpm, due.nick, play_time, due.spacing);
    }
    arm_playout_timer();
}

void ChatTab::arm_playout_timer()
{
    if (!playout_timer)
        return;
    if (scheduled.empty()) {
        playout_timer->stop();
        return;
    }
    const double wait_s = scheduled.begin()->first - wall.now();
    playout_timer->start(std::max(0, static_cast<int>(std::ceil(wait_s * 1000.0))));
}

void ChatTab::process_decoders()
{
    // A symbol whose play time has passed is taken in before the silence is
    // judged: when this thread was late, this tick can run after the playout
    // timer was due, and would read the gap before that symbol as longer than
    // it sounded (splitting a letter). So are the elements keyed here that the
    // engine has made but not yet handed over, for the same reason.
    keying.publish_pending();
    play_due_symbols();
    if (!decode_checkbox->isChecked())
        return;
    process_decoder_side(true);
    process_decoder_side(false);
    if (decoders_empty())
        decoder_timer->stop();
}

void ChatTab::pass_side(bool is_remote, double now)
{
    CwLineDecoder& side = is_remote ? remote_side : local_side;
    const QString line = side.pass(now, is_remote ? remote_nick : nickname());
    if (!line.isEmpty())
        emit append_text_signal(AREA_CW, line);
}

void ChatTab::process_decoder_side(bool is_remote)
{
    double now = wall.now();
    // A hand-keyed mark that sounds is no silence, though it is taken in only
    // once it ends: the silence is judged up to its start until then.
    const std::optional<double> sounding = characters.unread_mark_start();
    if (!is_remote && sounding)
        now = std::min(now, on_wall(*sounding) + SILENCE_ROUNDING_S);
    pass_side(is_remote, now);
}

double ChatTab::on_wall(double steady_time) const
{
    return wall.now() - (keying.clock().now() - steady_time);
}
