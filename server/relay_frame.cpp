// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay_frame.h"

// Frames the text on the first call and returns the stored bytes afterwards; once built they are
// never empty, as the header alone takes two bytes or more.
const QByteArray& RelayFrame::wire()
{
    if (!framed.isEmpty())
        return framed;
    const quint64 size = static_cast<quint64>(text.size());
    framed.reserve(text.size() + 10);
    framed.append(char(0x81)); // FIN, text
    if (size < 126) {
        framed.append(char(size));
    } else if (size <= 0xFFFF) {
        // A 16-bit length, high byte first: 300 bytes give 126, 1, 44.
        framed.append(char(126));
        framed.append(char(size >> 8));
        framed.append(char(size & 0xFF));
    } else {
        framed.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            framed.append(char((size >> shift) & 0xFF));
    }
    framed.append(text);
    return framed;
}
