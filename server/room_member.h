// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

class RelayFrame;

// One client as the rooms see it: somewhere to send frames, what it has not
// taken yet, and a way to end it. The server's members are WebSocket
// connections; a test's can be plain records, so the rooms' rules run
// without a socket.
class RoomMember {
  public:
    virtual ~RoomMember() = default;
    // A message of the server's own (the counts).
    virtual void send(const QString& text) = 0;
    // A chat or cw relayed to its room; the same frame goes to every member.
    virtual void relay(RelayFrame& frame) = 0;
    // Bytes sent to it that it has not taken yet, after handing what can be
    // handed to the network now.
    virtual qint64 backlog() = 0;
    // Ends its connection. It may leave the rooms at once, from inside this
    // call, or later; either way through ChatRooms::leave.
    virtual void drop() = 0;
};
