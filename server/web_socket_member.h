// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "room_member.h"

#include <QPointer>

class QSslSocket;
class QWebSocket;

// A client of the server as a member of the rooms: its WebSocket, and the
// TLS socket beneath it, whose backlog the WebSocket does not see and onto
// which relayed frames are written. Owns neither.
class WebSocketMember final : public RoomMember {
  public:
    // flush_above: a backlog over this many bytes is handed to the network
    // before it is reported.
    WebSocketMember(QWebSocket* socket, QSslSocket* tls, qint64 flush_above);

    void send(const QString& text) override;
    void relay(RelayFrame& frame) override;
    qint64 backlog() override;
    void drop() override;

  private:
    qint64 pending() const;

    QWebSocket* socket;
    QPointer<QSslSocket> tls;
    qint64 flush_above;
};
