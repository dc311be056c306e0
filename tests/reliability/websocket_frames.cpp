// SPDX-License-Identifier: GPL-3.0-or-later
#include "websocket_frames.h"

#include <QCryptographicHash>
#include <QList>

namespace websocket_frames {

// The key is trimmed because handshake_answer passes everything after the colon, with the leading
// space and the '\r' that splitting on '\n' leaves. Hashing those bytes too would give a different
// answer, which a client refuses.
QByteArray accept_key(const QByteArray& client_key)
{
    static const QByteArray GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    return QCryptographicHash::hash(client_key.trimmed() + GUID, QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray handshake_answer(const QByteArray& request)
{
    // A request line without a colon is skipped, and the first matching header decides. Names are
    // compared in lower case, since HTTP header names ignore case.
    for (const QByteArray& line : request.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "sec-websocket-key")
            continue;
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
               accept_key(line.mid(colon + 1)) + "\r\n\r\n";
    }
    return {};
}

QByteArray header(unsigned char opcode, quint64 length, bool fin)
{
    QByteArray bytes;
    bytes.append(static_cast<char>((fin ? 0x80 : 0x00) | (opcode & 0x0F)));
    // The second byte holds a length up to 125 itself; 126 and 127 announce a 2-byte or 8-byte
    // length, high byte first. A length of 300 becomes 126, 0x01, 0x2C.
    if (length < 126) {
        bytes.append(static_cast<char>(length));
    } else if (length <= 0xFFFF) {
        bytes.append(static_cast<char>(126));
        bytes.append(static_cast<char>((length >> 8) & 0xFF));
        bytes.append(static_cast<char>(length & 0xFF));
    } else {
        bytes.append(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.append(static_cast<char>((length >> shift) & 0xFF));
    }
    return bytes;
}

QByteArray frame(unsigned char opcode, const QByteArray& payload, bool fin)
{
    return header(opcode, static_cast<quint64>(payload.size()), fin) + payload;
}

QByteArray close_frame(quint16 code)
{
    QByteArray payload;
    // High byte first: code 1000 becomes 0x03, 0xE8.
    payload.append(static_cast<char>(code >> 8));
    payload.append(static_cast<char>(code & 0xFF));
    return frame(CLOSE, payload);
}

} // namespace websocket_frames
