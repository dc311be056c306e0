// SPDX-License-Identifier: GPL-3.0-or-later
#include "web_socket_member.h"

#include "relay_frame.h"

#include <QSslSocket>
#include <QWebSocket>

WebSocketMember::WebSocketMember(QWebSocket* web_socket, QSslSocket* tls_socket,
                                 qint64 flush_threshold)
    : socket(web_socket), tls(tls_socket), flush_above(flush_threshold)
{
}

void WebSocketMember::send(const QString& text)
{
    socket->sendTextMessage(text);
}

// Written straight onto the TLS socket, beneath the WebSocket, which would
// otherwise convert the text and frame it again for every member. The
// WebSocket writes whole frames onto the same socket on this same thread, so
// the two never interleave within a frame; a member whose WebSocket is
// closing gets nothing more.
void WebSocketMember::relay(RelayFrame& frame)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (tls)
        tls->write(frame.wire());
    else
        socket->sendTextMessage(QString::fromUtf8(frame.payload()));
}

// The TLS socket counts only what it has not encrypted yet; what it has waits
// in the TCP socket beneath, so a client that never reads would otherwise
// show no backlog at all. And what is written goes out from the event loop,
// so a burst handled in one pass shows as backlog in every member: only what
// cannot be handed to the kernel now counts.
qint64 WebSocketMember::backlog()
{
    if (pending() > flush_above)
        socket->flush();
    return pending();
}

qint64 WebSocketMember::pending() const
{
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void WebSocketMember::drop()
{
    socket->abort();
}
