// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_chat_transport.h"

using chat_protocol::Incoming;

void FakeChatTransport::send_cw(const chat_protocol::OutgoingCw& cw)
{
    chat_protocol::CwTiming stamp;
    if (timing) {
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
