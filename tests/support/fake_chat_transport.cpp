// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_chat_transport.h"

using chat_protocol::Incoming;

void FakeChatTransport::send_json(const QByteArray& message)
{
    // A message handed over while offline is dropped, not queued, so coming online later does not
    // bring it back.
    if (online)
        sent << message;
}

void FakeChatTransport::set_status(const QString& key)
{
    // Any key but "online" stops sending, yet only "connecting" clears the timing and numbering
    // below.
    online = key == QLatin1String("online");
    if (key == QLatin1String("connecting")) {
        timing = false;
        seq = 0;
    }
    // Emitted last, so a slot that sends in answer to "online" already finds the connection open.
    emit status_changed(key);
}

void FakeChatTransport::receive(const chat_protocol::Incoming& message)
{
    // Timing is only switched on here; a later rooms message without it changes nothing until the
    // next "connecting".
    if (message.kind == Incoming::Kind::Rooms && message.timing)
        timing = true;
    emit message_received(message);
}

void FakeChatTransport::come_online()
{
    set_status(QStringLiteral("connecting"));
    set_status(QStringLiteral("online"));
}

void FakeChatTransport::send_cw(const chat_protocol::OutgoingCw& cw)
{
    if (!online)
        return;
    chat_protocol::CwTiming stamp;
    if (timing) {
        // Counted up only for symbols really sent with timing, so the first is 1 and offline ones
        // leave no gap.
        stamp.seq = ++seq;
        stamp.t_ms = cw.t_ms;
    }
    sent << chat_protocol::write_cw(cw.client_id, cw.nick, cw.room, cw.symbol, cw.wpm, stamp);
}

Incoming FakeChatTransport::rooms(const QStringList& counts)
{
    Incoming message;
    message.kind = Incoming::Kind::Rooms;
    message.room_counts = counts;
    return message;
}

Incoming FakeChatTransport::chat(const QString& nick, const QString& text)
{
    Incoming message;
    message.kind = Incoming::Kind::Chat;
    message.nick = nick;
    message.message = text;
    return message;
}

Incoming FakeChatTransport::cw(const QString& symbol, double wpm, const QString& nick)
{
    Incoming message;
    message.kind = Incoming::Kind::Cw;
    message.symbol = symbol;
    message.wpm = wpm;
    message.nick = nick;
    return message;
}
