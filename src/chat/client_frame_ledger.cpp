// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/client_frame_ledger.h"

// Keeps two running byte totals per connection; a frame must be recorded as sent before its bytes
// are reported written, or they would pass for one of Qt's own.
qint64 ClientFrameLedger::frame_bytes(qint64 payload_bytes)
{
    constexpr qint64 HEADER = 2;
    constexpr qint64 MASK = 4;
    qint64 length_bytes = 0;
    if (payload_bytes > 0xFFFF)
        length_bytes = 8;
    else if (payload_bytes >= 126)
        length_bytes = 2;
    // 125 payload bytes make 131 on the wire, 126 make 134.
    return HEADER + length_bytes + MASK + payload_bytes;
}

void ClientFrameLedger::reset()
{
    sent_total = 0;
    written_total = 0;
}

void ClientFrameLedger::sent(qint64 payload_bytes)
{
    sent_total += frame_bytes(payload_bytes);
}

bool ClientFrameLedger::written(qint64 bytes)
{
    written_total += bytes;
    // After 131 sent and 131 written, 6 more (an empty pong) return true.
    if (written_total <= sent_total)
        return false;
    // What went past is accounted for: the next pong shows on its own.
    sent_total = written_total;
    return true;
}
