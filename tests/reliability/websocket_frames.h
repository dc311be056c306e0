// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// The server's half of the WebSocket wire format, written by hand so a test
// server can send anything at all: frames of any length, frames cut short,
// headers that lie about their length. Server frames are never masked.
namespace websocket_frames {

constexpr unsigned char TEXT = 0x1;
constexpr unsigned char BINARY = 0x2;
constexpr unsigned char CONTINUATION = 0x0;
constexpr unsigned char CLOSE = 0x8;

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
QByteArray accept_key(const QByteArray& client_key);

// The 101 answer to a client's upgrade request, or empty when the request
// has no Sec-WebSocket-Key.
QByteArray handshake_answer(const QByteArray& request);

// Only the header of a frame: FIN bit, opcode and the length as announced.
QByteArray header(unsigned char opcode, quint64 length, bool fin = true);

// A whole frame.
QByteArray frame(unsigned char opcode, const QByteArray& payload, bool fin = true);

// A close frame with a status code.
QByteArray close_frame(quint16 code);

} // namespace websocket_frames
