// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// What the chat tab needs of a connection to the chat server. One production
// implementation (ChatConnection, over Qt WebSockets on a network thread);
// tests use a fake that records what was sent and plays the server's part.
// All calls and signals are on the GUI thread.
class ChatTransport : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~ChatTransport() override = default;

    // Starts connecting (and reconnecting after every failure, for ever).
    virtual void start() = 0;
    // Writes a composed message if a connection is open; otherwise drops it.
    virtual void send_json(const QByteArray& message) = 0;
    // Writes one keyed symbol if a connection is open: with seq and t when
    // the server announced "timing": true on this connection, as the plain
    // cw otherwise. Only the connection knows which server it is talking to
    // at the moment of writing, so it, not the tab, picks the form.
    virtual void send_cw(const chat_protocol::OutgoingCw& cw) = 0;
    // Closes the current connection, if any, so the loop makes a fresh one.
    virtual void manual_reconnect() = 0;

  signals:
    // A status key: "connecting", "online" or "offline".
    void status_changed(const QString& key);
    // A chat-area notice key: "connected_server" or "server_disconnected".
    void notice(const QString& key);
    // A validated message (Rooms, Chat or Cw; never Ignored or Failure).
    void message_received(const chat_protocol::Incoming& message);
};
