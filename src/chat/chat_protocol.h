// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The chat's wire format: the room list, the client's identity, the three
// messages the client writes (byte for byte) and the reading of a received
// frame into a message or a verdict. Pure functions: no socket, no thread.
namespace chat_protocol {

// The 20 room names in their order ("CW Room" first).
const QStringList& room_names();

// A random version 4 UUID in canonical lower-case text (36 characters).
QString new_client_id();

// {"type": "chat", "client_id": ..., "nick": ..., "room": ..., "message": ...}
QByteArray write_chat(const QString& client_id, const QString& nick, const QString& room,
                      const QString& message);
// The timing members a cw may carry after wpm: seq (1 for the first cw on a
// connection, then +1) and t (the sender's monotonic clock in milliseconds
// when the element started). They are written only towards a server that
// announced "timing": true on the connection; without them the cw is the
// plain six-member message every peer knows.
struct CwTiming {
    std::optional<qint64> seq;
    std::optional<qint64> t_ms;
};

// One keyed symbol as the tab hands it to the connection, which adds seq.
struct OutgoingCw {
    QString client_id;
    QString nick;
    QString room;
    QString symbol;
    int wpm = 20;
    qint64 t_ms = 0; // the sender's monotonic clock when the element started
};

// Integers beyond this lose their exactness in a JSON reader that holds
// numbers as doubles: seq and t must stay within it.
constexpr qint64 MAX_EXACT_INTEGER = qint64(1) << 53;

// {"type": "cw", "client_id": ..., "nick": ..., "room": ..., "symbol": ..., "wpm": N}
// followed by "seq": S and "t": T when timing holds them.
QByteArray write_cw(const QString& client_id, const QString& nick, const QString& room,
                    const QString& symbol, int wpm, const CwTiming& timing = {});
// {"type": "join_room", "room": ...}
QByteArray write_join_room(const QString& room);
// The server's side: {"type": "rooms", "rooms": {"CW Room": N, ...}} with the
// member counts of room_names() in order (missing counts are written as 0), and
// "timing": true last when the server takes and relays the cw timing members.
QByteArray write_rooms(const QList<int>& counts, bool timing = false);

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
    // Rooms: the count to show for each of the 20 rooms, in room_names() order.
    QStringList room_counts;
    // Rooms: the server said "timing": true, so this connection's cw messages
    // may carry seq and t.
    bool timing = false;
    // Chat and Cw: the sender's nickname ("?" when absent), cut to
    // MAX_SHOWN_NICK characters and "…".
    QString nick;
    // Cw: the sender's identity as text ("" when absent), which keeps apart
    // the timing of different senders.
    QString client_id;
    // Cw: the sender's element start in its own milliseconds, when the
    // message carries a usable t (an integer within MAX_EXACT_INTEGER).
    std::optional<qint64> t_ms;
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

// A remote nickname is shown at most this many characters long, then "…": one
// huge unbroken nickname from a peer on another server would otherwise hold
// the window for a long layout with every line it is part of.
constexpr qsizetype MAX_SHOWN_NICK = 32;
QString shown_nick(const QString& nick);

// Reads one frame. binary: the frame came as a binary frame, whose text may be
// UTF-8, UTF-16 or UTF-32 (told apart by BOM or zero-byte pattern).
Incoming read_frame(const QByteArray& frame, bool binary, const QString& own_client_id);

} // namespace chat_protocol

Q_DECLARE_METATYPE(chat_protocol::Incoming)
