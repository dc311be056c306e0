// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/client_frame_ledger.h"

qint64 ClientFrameLedger::frame_bytes(qint64 payload_bytes)
{
    constexpr qint64 HEADER = 2;
    constexpr qint64 MASK = 4;
    qint64 length_bytes = 0;
    if (payload_bytes > 0xFFFF)
        length_bytes = 8;
    else if (payload_bytes >= 126)
        length_bytes = 2;
    return HEADER + length_bytes + MASK + payload_bytes;
}

void ClientFrameLedger::reset()
{
    sent_ = 0;
    written_ = 0;
}

void ClientFrameLedger::sent(qint64 payload_bytes)
{
    sent_ += frame_bytes(payload_bytes);
}

bool ClientFrameLedger::written(qint64 bytes)
{
    written_ += bytes;
    if (written_ <= sent_)
        return false;
    // What went past is accounted for: the next pong shows on its own.
    sent_ = written_;
    return true;
}
