// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Finds the frames a WebSocket client writes without being asked: Qt answers
// every ping from the server with a pong by itself and tells nobody, but the
// bytes it writes show. The ledger counts the bytes of the frames the program
// sent (each text frame masked, as a client's must be) against the bytes the
// socket reports written; more written than sent means Qt wrote a frame of
// its own, which on an open connection is a pong.
class ClientFrameLedger {
  public:
    // The size on the wire of a client's frame with that many payload bytes:
    // 2 header bytes, 2 or 8 more for a long payload, 4 of mask, the payload.
    static qint64 frame_bytes(qint64 payload_bytes);

    // A new connection.
    void reset();
    // The program sent one frame with that many payload bytes.
    void sent(qint64 payload_bytes);
    // The socket reports bytes written. True when the written bytes have gone
    // past everything the program sent: a frame of Qt's own went out.
    bool written(qint64 bytes);

  private:
    qint64 sent_total = 0;
    qint64 written_total = 0;
};
