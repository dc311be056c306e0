// SPDX-License-Identifier: GPL-3.0-or-later
#include "client_message.h"

#include "chat/chat_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace {

// Lengths count characters, not UTF-16 units: an emoji is one character.
qsizetype characters(const QString& text)
{
    return text.toUcs4().size();
}

std::optional<QString> text_member(const QJsonObject& object, const char* key, qsizetype min,
                                   qsizetype max)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const qsizetype length = characters(text);
    if (length < min || length > max)
        return std::nullopt;
    return text;
}

std::optional<int> room_member(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1String("room"));
    if (!value.isString())
        return std::nullopt;
    const qsizetype index = chat_protocol::room_names().indexOf(value.toString());
    if (index < 0)
        return std::nullopt;
    return static_cast<int>(index);
}

std::optional<int> wpm_member(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1String("wpm"));
    if (!value.isDouble())
        return std::nullopt;
    const double wpm = value.toDouble();
    if (std::trunc(wpm) != wpm || wpm < ClientMessage::MIN_WPM || wpm > ClientMessage::MAX_WPM)
        return std::nullopt;
    return static_cast<int>(wpm);
}

// An optional integer member: absent is fine (nothing to relay), present it
// must be a whole number from min to max, or the frame is refused.
struct IntegerMember {
    bool valid = true;
    std::optional<qint64> value;
};

IntegerMember integer_member(const QJsonObject& object, const char* key, qint64 min, qint64 max)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return {};
    const double d = value.isDouble() ? value.toDouble() : std::nan("");
    if (std::trunc(d) != d || d < static_cast<double>(min) || d > static_cast<double>(max))
        return {false, std::nullopt};
    return {true, static_cast<qint64>(d)};
}

// What the bytes of a frame show beyond the parsed object: how many members
// its outer object names (a name given twice counts twice, where the object
// keeps one) and whether every number in it is a plain whole number. Called
// on short frames that parsed as an object.
struct FrameShape {
    int members = 0;
    bool whole_numbers = true;
};

FrameShape frame_shape(const QByteArray& frame)
{
    FrameShape shape;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : frame) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            --depth;
            break;
        case ':':
            shape.members += depth == 1 ? 1 : 0;
            break;
        // Outside strings these appear only in fractions, exponents and the
        // literals, none of which a frame in the server's own form holds.
        case '.':
        case 'e':
        case 'E':
            shape.whole_numbers = false;
            break;
        default:
            break;
        }
    }
    return shape;
}

// The frame can go to the room as it came: short, the known members once
// each (all of them present, so none unknown) and its numbers whole.
bool relay_as_is(const QByteArray& frame, const QJsonObject& object, int members)
{
    if (frame.size() > ClientMessage::MAX_VERBATIM_BYTES || object.size() != members)
        return false;
    const FrameShape shape = frame_shape(frame);
    return shape.members == members && shape.whole_numbers;
}

std::optional<ClientMessage> join_room(const QJsonObject& object)
{
    const std::optional<int> room = room_member(object);
    if (!room)
        return std::nullopt;
    return ClientMessage{ClientMessage::Type::JoinRoom, *room, QByteArray()};
}

std::optional<ClientMessage> chat(const QJsonObject& object, const QByteArray& frame)
{
    const auto id = text_member(object, "client_id", 1, ClientMessage::MAX_CLIENT_ID);
    const auto nick = text_member(object, "nick", 0, ClientMessage::MAX_NICK);
    const auto room = room_member(object);
    const auto message = text_member(object, "message", 1, ClientMessage::MAX_MESSAGE);
    if (!id || !nick || !room || !message)
        return std::nullopt;
    constexpr int MEMBERS = 5; // type, client_id, nick, room, message
    if (relay_as_is(frame, object, MEMBERS))
        return ClientMessage{ClientMessage::Type::Chat, *room, frame};
    const QString& room_name = chat_protocol::room_names().at(*room);
    return ClientMessage{ClientMessage::Type::Chat, *room,
                         chat_protocol::write_chat(*id, *nick, room_name, *message)};
}

std::optional<ClientMessage> cw(const QJsonObject& object, const QByteArray& frame)
{
    const auto id = text_member(object, "client_id", 1, ClientMessage::MAX_CLIENT_ID);
    const auto nick = text_member(object, "nick", 0, ClientMessage::MAX_NICK);
    const auto room = room_member(object);
    const auto symbol = text_member(object, "symbol", 1, 1);
    const auto wpm = wpm_member(object);
    using chat_protocol::MAX_EXACT_INTEGER;
    const IntegerMember seq = integer_member(object, "seq", 1, MAX_EXACT_INTEGER);
    const IntegerMember t = integer_member(object, "t", -MAX_EXACT_INTEGER, MAX_EXACT_INTEGER);
    if (!id || !nick || !room || !symbol || !wpm || !seq.valid || !t.valid)
        return std::nullopt;
    if (*symbol != QLatin1String(".") && *symbol != QLatin1String("-"))
        return std::nullopt;
    // type, client_id, nick, room, symbol, wpm, and seq and t when given.
    const int members = 6 + (seq.value ? 1 : 0) + (t.value ? 1 : 0);
    if (relay_as_is(frame, object, members))
        return ClientMessage{ClientMessage::Type::Cw, *room, frame};
    const QString& room_name = chat_protocol::room_names().at(*room);
    return ClientMessage{
        ClientMessage::Type::Cw, *room,
        chat_protocol::write_cw(*id, *nick, room_name, *symbol, *wpm, {seq.value, t.value})};
}

std::optional<ClientMessage> parse_object(const QByteArray& frame)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(frame, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (type == QLatin1String("join_room"))
        return join_room(object);
    if (type == QLatin1String("chat"))
        return chat(object, frame);
    if (type == QLatin1String("cw"))
        return cw(object, frame);
    return std::nullopt;
}

} // namespace

std::optional<ClientMessage> ClientMessage::parse(const QString& text)
{
    // Every UTF-16 unit takes at least one UTF-8 byte, so this refuses an
    // over-long frame before any work (the socket itself enforces the limit
    // in bytes and closes the connection of a client that sends more).
    if (text.size() > MAX_FRAME_BYTES)
        return std::nullopt;
    return parse_object(text.toUtf8());
}

std::optional<ClientMessage> ClientMessage::parse(const QByteArray& frame)
{
    if (frame.size() > MAX_FRAME_BYTES)
        return std::nullopt;
    return parse_object(frame);
}
