// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the reading of a received chat frame, the one piece of the
// program that takes bytes from strangers. The first input byte picks a text
// frame (even) or a binary frame (odd); the rest is the frame.
#include "chat/chat_protocol.h"
#include "fuzz_check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using chat_protocol::Incoming;
using Kind = Incoming::Kind;

namespace {

const QString OWN_ID = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString OTHER_ID = QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8");

// A text as quote() puts it on the wire: half a surrogate pair becomes U+FFFD.
QString as_sent(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else {
            out += c.isSurrogate() ? QChar(0xFFFD) : c;
        }
    }
    return out;
}

void check_rooms(const Incoming& m)
{
    FUZZ_CHECK(m.room_counts.size() == 20);
    FUZZ_CHECK(m.room_counts.size() == chat_protocol::room_names().size());
}

// Whatever a peer sends, a remote speed stays usable and a remote tone bounded.
void check_cw(const Incoming& m)
{
    FUZZ_CHECK(std::isfinite(m.wpm));
    FUZZ_CHECK(m.wpm >= chat_protocol::MIN_REMOTE_WPM);
    const double seconds = chat_protocol::remote_symbol_seconds(m.symbol, m.wpm);
    FUZZ_CHECK(seconds > 0 && seconds <= chat_protocol::MAX_REMOTE_SYMBOL_SECONDS);
    // What was read can be written again and reads back the same.
    const Incoming again = chat_protocol::read_frame(
        chat_protocol::write_cw(OTHER_ID, m.nick, chat_protocol::room_names().first(), m.symbol,
                                20),
        false, OWN_ID);
    FUZZ_CHECK(again.kind == Kind::Cw);
    FUZZ_CHECK(again.symbol == as_sent(m.symbol));
    FUZZ_CHECK(again.nick == as_sent(m.nick));
}

void check_chat(const Incoming& m)
{
    const Incoming again = chat_protocol::read_frame(
        chat_protocol::write_chat(OTHER_ID, m.nick, chat_protocol::room_names().first(), m.message),
        false, OWN_ID);
    FUZZ_CHECK(again.kind == Kind::Chat);
    FUZZ_CHECK(again.nick == as_sent(m.nick));
    FUZZ_CHECK(again.message == as_sent(m.message));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool binary = (data[0] & 1) != 0;
    const QByteArray frame(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    const Incoming m = chat_protocol::read_frame(frame, binary, OWN_ID);
    switch (m.kind) {
    case Kind::Rooms:
        check_rooms(m);
        break;
    case Kind::Cw:
        check_cw(m);
        break;
    case Kind::Chat:
        check_chat(m);
        break;
    case Kind::Ignored:
    case Kind::Failure:
        FUZZ_CHECK(m.room_counts.isEmpty() && m.nick.isEmpty());
        break;
    }
    return 0;
}
