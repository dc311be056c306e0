// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay_frame.h"

const QByteArray& RelayFrame::wire()
{
    if (!wire_.isEmpty())
        return wire_;
    const quint64 size = static_cast<quint64>(payload_.size());
    wire_.reserve(payload_.size() + 10);
    wire_.append(char(0x81)); // FIN, text
    if (size < 126) {
        wire_.append(char(size));
    } else if (size <= 0xFFFF) {
        wire_.append(char(126));
        wire_.append(char(size >> 8));
        wire_.append(char(size & 0xFF));
    } else {
        wire_.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            wire_.append(char((size >> shift) & 0xFF));
    }
    wire_.append(payload_);
    return wire_;
}
