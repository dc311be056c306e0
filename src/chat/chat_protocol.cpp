// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_protocol.h"
#include "common/morse_speed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace chat_protocol {
namespace {

// ---- writing ---------------------------------------------------------------

void append_unicode_escape(QByteArray& out, char16_t unit)
{
    static const char HEX[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += HEX[(unit >> shift) & 0xf];
}

// The two-character escape of a character that has one, or nullptr.
const char* short_escape(char16_t unit)
{
    switch (unit) {
    case u'"':
        return "\\\"";
    case u'\\':
        return "\\\\";
    case u'\b':
        return "\\b";
    case u'\f':
        return "\\f";
    case u'\n':
        return "\\n";
    case u'\r':
        return "\\r";
    case u'\t':
        return "\\t";
    default:
        return nullptr;
    }
}

QByteArray member(const QString& key, const QByteArray& json_value)
{
    return quote(key) + ": " + json_value;
}

QByteArray member(const char* key, const QByteArray& json_value)
{
    return member(QString::fromLatin1(key), json_value);
}

QByteArray object(std::initializer_list<QByteArray> members)
{
    QByteArray out = "{";
    bool first = true;
    for (const QByteArray& m : members) {
        if (!first)
            out += ", ";
        out += m;
        first = false;
    }
    return out + "}";
}

// ---- reading: bytes to text ------------------------------------------------

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

struct DetectedEncoding {
    Encoding encoding;
    int bom_length;
};

bool starts_with(const QByteArray& bytes, const char* prefix, int length)
{
    return bytes.size() >= length && bytes.left(length) == QByteArray(prefix, length);
}

// A byte-order mark decides; without one, the zero bytes among the first four
// tell the encoding, since JSON text starts with two ASCII characters (RFC 4627,
// section 3). Shorter frames are judged by what they have.
DetectedEncoding detect_encoding(const QByteArray& b)
{
    if (starts_with(b, "\x00\x00\xFE\xFF", 4))
        return {Encoding::Utf32BE, 4};
    if (starts_with(b, "\xFF\xFE\x00\x00", 4))
        return {Encoding::Utf32LE, 4};
    if (starts_with(b, "\xFE\xFF", 2))
        return {Encoding::Utf16BE, 2};
    if (starts_with(b, "\xFF\xFE", 2))
        return {Encoding::Utf16LE, 2};
    if (starts_with(b, "\xEF\xBB\xBF", 3))
        return {Encoding::Utf8, 3};
    const auto zero = [&b](int i) { return i < b.size() && b.at(i) == '\0'; };
    if (b.size() >= 4) {
        if (zero(0) && zero(1) && zero(2))
            return {Encoding::Utf32BE, 0};
        if (!zero(0) && zero(1) && zero(2) && zero(3))
            return {Encoding::Utf32LE, 0};
    }
    if (b.size() >= 2) {
        if (zero(0) && !zero(1))
            return {Encoding::Utf16BE, 0};
        if (!zero(0) && zero(1))
            return {Encoding::Utf16LE, 0};
    }
    return {Encoding::Utf8, 0};
}

std::optional<QString> decode_utf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut short at the end counts as invalid too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

quint32 code_unit(const QByteArray& bytes, qsizetype at, int width, bool little_endian)
{
    quint32 unit = 0;
    for (int k = 0; k < width; ++k) {
        const int index = little_endian ? width - 1 - k : k;
        unit = (unit << 8) | static_cast<quint8>(bytes.at(at + index));
    }
    return unit;
}

bool is_high_surrogate(quint32 u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(quint32 u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// UTF-16 and UTF-32 are decoded here rather than by QStringDecoder, which lets
// lone surrogates and a cut-off last unit through without an error.
std::optional<QString> decode_wide(const QByteArray& bytes, int width, bool little_endian)
{
    if (bytes.size() % width != 0)
        return std::nullopt;
    QString text;
    text.reserve(bytes.size() / width);
    for (qsizetype at = 0; at < bytes.size(); at += width) {
        quint32 u = code_unit(bytes, at, width, little_endian);
        if (width == 2 && is_high_surrogate(u)) {
            at += width;
            const quint32 low = at < bytes.size() ? code_unit(bytes, at, width, little_endian) : 0;
            if (!is_low_surrogate(low))
                return std::nullopt;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        } else if (is_high_surrogate(u) || is_low_surrogate(u) || u > 0x10FFFF) {
            return std::nullopt;
        }
        const char32_t code_point = u;
        text += QString::fromUcs4(&code_point, 1);
    }
    return text;
}

std::optional<QString> decode_binary(const QByteArray& bytes)
{
    const DetectedEncoding found = detect_encoding(bytes);
    const QByteArray body = bytes.mid(found.bom_length);
    switch (found.encoding) {
    case Encoding::Utf16LE:
        return decode_wide(body, 2, true);
    case Encoding::Utf16BE:
        return decode_wide(body, 2, false);
    case Encoding::Utf32LE:
        return decode_wide(body, 4, true);
    case Encoding::Utf32BE:
        return decode_wide(body, 4, false);
    case Encoding::Utf8:
        break;
    }
    return decode_utf8(body);
}

// ---- reading: text to JSON -------------------------------------------------

// QJsonDocument takes only an object or an array at the top, while any JSON
// value is valid here (and a number or a string must count as "not an object",
// not as "not JSON"). So the text is parsed as the only element of an array.
// Numbers beyond the range of a double are refused by Qt's parser, so such a
// frame counts as not JSON.
std::optional<QJsonValue> parse_json(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray wrapper = document.array();
    if (wrapper.size() != 1)
        return std::nullopt;
    return wrapper.first();
}

QString compact_json(const QJsonValue& value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// How a received nick, message or room count that is not simply a string is
// shown: a whole number as an integer ("3", also for 3.0 or 3e0), anything
// else as its compact JSON text ("1.5", "true", "null", "[1,2]").
QString display_text(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return QString::number(value.toInteger());
    }
    return compact_json(value);
}

QString text_member(const QJsonObject& object, const QString& key, const QString& fallback)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() ? fallback : display_text(value);
}

QString nick_member(const QJsonObject& object)
{
    return shown_nick(text_member(object, QStringLiteral("nick"), QStringLiteral("?")));
}

// A t that can time a symbol: a whole number within the exact range. Any
// other t is left aside and the symbol timed as from a peer that sends none:
// the member is not ours to fail a connection over.
std::optional<qint64> exact_integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (std::trunc(d) != d || std::fabs(d) > static_cast<double>(MAX_EXACT_INTEGER))
        return std::nullopt;
    return static_cast<qint64>(d);
}

// ---- reading: the three messages -------------------------------------------

Incoming verdict(Incoming::Kind kind)
{
    Incoming result;
    result.kind = kind;
    return result;
}

Incoming read_rooms(const QJsonObject& message)
{
    const QJsonValue rooms = message.value(QStringLiteral("rooms"));
    if (!rooms.isUndefined() && !rooms.isObject())
        return verdict(Incoming::Kind::Failure);
    const QJsonObject counts = rooms.toObject();
    Incoming result = verdict(Incoming::Kind::Rooms);
    for (const QString& room : room_names())
        result.room_counts << text_member(counts, room, QStringLiteral("0"));
    result.timing = message.value(QStringLiteral("timing")) == QJsonValue(true);
    return result;
}

Incoming read_chat(const QJsonObject& message)
{
    Incoming result = verdict(Incoming::Kind::Chat);
    result.nick = nick_member(message);
    result.message = text_member(message, QStringLiteral("message"), QString());
    return result;
}

// A speed that gives usable timing: a finite positive number. Zero is what the
// protocol names; negative, infinite and NaN speeds would give nonsense timing
// just the same, so they are refused alike.
std::optional<double> read_wpm(const QJsonValue& value)
{
    if (value.isUndefined())
        return 20.0;
    if (!value.isDouble())
        return std::nullopt;
    const double wpm = value.toDouble();
    if (!std::isfinite(wpm) || wpm <= 0)
        return std::nullopt;
    return std::max(wpm, MIN_REMOTE_WPM);
}

Incoming read_cw(const QJsonObject& message, const QString& own_client_id)
{
    // Our own symbols come back from the server: dropped before any check, so
    // even a malformed echo cannot cost the connection.
    const QJsonValue id = message.value(QStringLiteral("client_id"));
    if (id.isString() && id.toString() == own_client_id)
        return verdict(Incoming::Kind::Ignored);
    const QJsonValue symbol = message.value(QStringLiteral("symbol"));
    const std::optional<double> wpm = read_wpm(message.value(QStringLiteral("wpm")));
    if (!symbol.isString() || !wpm)
        return verdict(Incoming::Kind::Failure);
    Incoming result = verdict(Incoming::Kind::Cw);
    result.symbol = symbol.toString();
    result.wpm = *wpm;
    result.nick = nick_member(message);
    result.client_id = text_member(message, QStringLiteral("client_id"), QString());
    result.t_ms = exact_integer(message.value(QStringLiteral("t")));
    return result;
}

Incoming read_message(const QJsonObject& message, const QString& own_client_id)
{
    const QJsonValue type = message.value(QStringLiteral("type"));
    if (!type.isString())
        return verdict(Incoming::Kind::Ignored);
    const QString name = type.toString();
    if (name == QLatin1String("rooms"))
        return read_rooms(message);
    if (name == QLatin1String("chat"))
        return read_chat(message);
    if (name == QLatin1String("cw"))
        return read_cw(message, own_client_id);
    return verdict(Incoming::Kind::Ignored);
}

} // namespace

const QStringList& room_names()
{
    static const QStringList rooms = {
        QStringLiteral("CW Room"),
        QStringLiteral("DX Room \u2013 10 m"),
        QStringLiteral("DX Room \u2013 15 m"),
        QStringLiteral("DX Room \u2013 20 m"),
        QStringLiteral("DX Room \u2013 40 m"),
        QStringLiteral("DX Room \u2013 80 m"),
        QStringLiteral("Alpha Room"),
        QStringLiteral("Bravo Room"),
        QStringLiteral("Charlie Room"),
        QStringLiteral("Delta Room"),
        QStringLiteral("Echo Room"),
        QStringLiteral("Foxtrot Room"),
        QStringLiteral("Hotel Room"),
        QStringLiteral("India Room"),
        QStringLiteral("Juliett Room"),
        QStringLiteral("Kilo Room"),
        QStringLiteral("Whiskey Room"),
        QStringLiteral("X-Ray Room"),
        QStringLiteral("Yankee Room"),
        QStringLiteral("One Room"),
    };
    return rooms;
}

QString new_client_id()
{
    // Qt writes the hexadecimal digits in lower case and makes version 4 UUIDs
    // from the system's random source.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray quote(const QString& text)
{
    QByteArray out = "\"";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (const char* escape = short_escape(unit)) {
            out += escape;
        } else if (unit >= 0x20 && unit <= 0x7E) {
            out += static_cast<char>(unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   text.at(i + 1).isLowSurrogate()) {
            // A character beyond U+FFFF: QString already holds its surrogate pair.
            append_unicode_escape(out, unit);
            append_unicode_escape(out, text.at(++i).unicode());
        } else if (QChar::isSurrogate(unit)) {
            // Half a pair is no character: a strict reader would refuse the
            // whole message, so it travels as the replacement character.
            append_unicode_escape(out, 0xFFFD);
        } else {
            append_unicode_escape(out, unit);
        }
    }
    return out + "\"";
}

QByteArray write_chat(const QString& client_id, const QString& nick, const QString& room,
                      const QString& message)
{
    return object({member("type", quote(QStringLiteral("chat"))),
                   member("client_id", quote(client_id)), member("nick", quote(nick)),
                   member("room", quote(room)), member("message", quote(message))});
}

QByteArray write_cw(const QString& client_id, const QString& nick, const QString& room,
                    const QString& symbol, int wpm, const CwTiming& timing)
{
    QByteArray out =
        object({member("type", quote(QStringLiteral("cw"))), member("client_id", quote(client_id)),
                member("nick", quote(nick)), member("room", quote(room)),
                member("symbol", quote(symbol)), member("wpm", QByteArray::number(wpm))});
    // Appended inside the closing brace with the same separators.
    out.chop(1);
    if (timing.seq)
        out += ", " + member("seq", QByteArray::number(*timing.seq));
    if (timing.t_ms)
        out += ", " + member("t", QByteArray::number(*timing.t_ms));
    return out + "}";
}

QByteArray write_join_room(const QString& room)
{
    return object(
        {member("type", quote(QStringLiteral("join_room"))), member("room", quote(room))});
}

QByteArray write_rooms(const QList<int>& counts, bool timing)
{
    QByteArray inner = "{";
    for (qsizetype i = 0; i < room_names().size(); ++i) {
        if (i > 0)
            inner += ", ";
        inner += member(room_names().at(i), QByteArray::number(counts.value(i, 0)));
    }
    inner += "}";
    if (timing)
        return object({member("type", quote(QStringLiteral("rooms"))), member("rooms", inner),
                       member("timing", "true")});
    return object({member("type", quote(QStringLiteral("rooms"))), member("rooms", inner)});
}

Incoming read_frame(const QByteArray& frame, bool binary, const QString& own_client_id)
{
    const std::optional<QString> text = binary ? decode_binary(frame) : decode_utf8(frame);
    if (!text)
        return verdict(Incoming::Kind::Ignored);
    const std::optional<QJsonValue> value = parse_json(*text);
    if (!value)
        return verdict(Incoming::Kind::Ignored);
    if (!value->isObject())
        return verdict(Incoming::Kind::Failure);
    return read_message(value->toObject(), own_client_id);
}

QString shown_nick(const QString& nick)
{
    // Counted in characters, so a cut never splits a surrogate pair.
    const QList<uint> characters = nick.toUcs4();
    if (characters.size() <= MAX_SHOWN_NICK)
        return nick;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                             MAX_SHOWN_NICK) +
           QStringLiteral("\u2026");
}

double remote_unit_seconds(double wpm)
{
    // Written so that NaN also lands on the bound.
    const double bounded = wpm >= MIN_REMOTE_WPM ? wpm : MIN_REMOTE_WPM;
    return morse_speed::unit_seconds(bounded);
}

double remote_symbol_seconds(const QString& symbol, double wpm)
{
    const double unit = remote_unit_seconds(wpm);
    return symbol == QLatin1String(".") ? unit : 3 * unit;
}

} // namespace chat_protocol
