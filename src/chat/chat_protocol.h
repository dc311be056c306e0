#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QMetaType>

// The chat's wire format: the room list, the client's identity, the three
// messages the client writes (byte for byte) and the reading of a received
// frame into a message or a verdict. Pure functions: no socket, no thread.
namespace chat_protocol {

// The 20 room names in their order ("CW Room" first).
const QStringList& ROOMS();

// A random version 4 UUID in canonical lower-case text (36 characters).
QString new_client_id();

// {"type": "chat", "client_id": ..., "nick": ..., "room": ..., "message": ...}
QByteArray write_chat(const QString& client_id, const QString& nick, const QString& room,
                      const QString& message);
// {"type": "cw", "client_id": ..., "nick": ..., "room": ..., "symbol": ..., "wpm": N}
QByteArray write_cw(const QString& client_id, const QString& nick, const QString& room,
                    const QString& symbol, int wpm);
// {"type": "join_room", "room": ...}
QByteArray write_join_room(const QString& room);
// The server's side: {"type": "rooms", "rooms": {"CW Room": N, ...}} with the
// member counts of ROOMS() in order (missing counts are written as 0).
QByteArray write_rooms(const QList<int>& counts);

// A JSON string literal with the escapes the server expects: the short ones
// for quote, backslash, \b \f \n \r \t, \uXXXX (lower-case hex) for every other
// character outside blank..tilde, surrogate pairs beyond U+FFFF.
QByteArray quote(const QString& text);

// What a received frame turned out to be.
struct Incoming {
    enum class Kind {
        Ignored, // not JSON, not text, unknown type, or our own cw: drop it
        Failure, // JSON of the wrong form: drop the connection
        Rooms,
        Chat,
        Cw,
    };
    Kind kind = Kind::Ignored;
    // Rooms: the count to show for each of the 20 rooms, in ROOMS() order.
    QStringList room_counts;
    // Chat and Cw: the sender's nickname ("?" when absent).
    QString nick;
    // Chat: the text ("" when absent).
    QString message;
    // Cw: the symbol as sent, and the sender's speed (20 when absent), already
    // raised to MIN_REMOTE_WPM when the sender gave less.
    QString symbol;
    double wpm = 20.0;
};

// A remote wpm is any positive number, and a tiny one would make a dash of
// hours (and its samples would fill the memory) and a decoder that waits as
// long. read_frame raises every remote speed below this to it, so a remote
// unit is at most 1.2 s and a remote tone at most MAX_REMOTE_SYMBOL_SECONDS.
// Huge speeds need no bound: they only shorten the tone to nothing.
constexpr double MIN_REMOTE_WPM = 1.0;
constexpr double MAX_REMOTE_SYMBOL_SECONDS = 3 * 1.2 / MIN_REMOTE_WPM;

// The length of a remote unit, 1.2 / wpm, with wpm raised to MIN_REMOTE_WPM.
double remote_unit_seconds(double wpm);
// A remote symbol's tone length: one unit for ".", three for anything else.
double remote_symbol_seconds(const QString& symbol, double wpm);

// Reads one frame. binary: the frame came as a binary frame, whose text may be
// UTF-8, UTF-16 or UTF-32 (told apart by BOM or zero-byte pattern).
Incoming read_frame(const QByteArray& frame, bool binary, const QString& own_client_id);

} // namespace chat_protocol

Q_DECLARE_METATYPE(chat_protocol::Incoming)
