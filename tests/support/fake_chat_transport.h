// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_transport.h"

#include <QByteArrayList>

// A connection that records every message the chat tab hands it, in order,
// and lets the test play the server's and the network thread's part by
// emitting statuses, notices and received messages on the GUI thread. It
// keeps the real connection's rules (tests/chat/chat_transport_contract_test
// holds both to one table): nothing goes out unless the status is online,
// and each new connection ("connecting") starts with no timing and its
// numbering from 1.
class FakeChatTransport final : public ChatTransport {
  public:
    void start() override { ++start_calls; }
    void send_json(const QByteArray& message) override;
    // Written as the real connection writes it: with seq and t once the
    // server announced timing on this connection (a rooms message with
    // timing, or the test setting timing).
    void send_cw(const chat_protocol::OutgoingCw& cw) override;
    void manual_reconnect() override { ++reconnect_calls; }

    void set_status(const QString& key);
    void post_notice(const QString& key) { emit notice(key); }
    void receive(const chat_protocol::Incoming& message);
    // A new connection made and online, as the network thread reports it.
    void come_online();

    // Incoming messages as the protocol reader would hand them over.
    static chat_protocol::Incoming rooms(const QStringList& counts);
    static chat_protocol::Incoming chat(const QString& nick, const QString& message);
    static chat_protocol::Incoming cw(const QString& symbol, double wpm, const QString& nick);

    QByteArrayList sent;
    bool online = false;
    bool timing = false;
    qint64 seq = 0;
    int start_calls = 0;
    int reconnect_calls = 0;
};
