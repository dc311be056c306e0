// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A frame from a client that passed every check of the server, with the room
// it names and, for chat and cw, the frame to relay. A frame already in the
// form the server would write (the known members once each, whole numbers,
// no longer than MAX_VERBATIM_BYTES) is relayed as it came, saving the work
// of writing it again; any other is written anew in the client's own form, so
// members the server does not know never travel on to other clients and what
// one client sends costs the room no more than a well-formed frame.
struct ClientMessage {
    enum class Type { JoinRoom, Chat, Cw };

    static constexpr qsizetype MAX_FRAME_BYTES = qsizetype{64} * 1024;
    static constexpr qsizetype MAX_CLIENT_ID = 64;
    static constexpr qsizetype MAX_NICK = 32;
    static constexpr qsizetype MAX_MESSAGE = 50;
    static constexpr int MIN_WPM = 5;
    static constexpr int MAX_WPM = 60;
    // Above the longest frame the server writes (every character of the
    // three texts escaped): a longer one is padded and gets written anew.
    static constexpr qsizetype MAX_VERBATIM_BYTES = 2048;

    Type type = Type::JoinRoom;
    int room = 0; // index into chat_protocol::room_names()
    QByteArray relay;

    // The frame's text as one of the three client messages, or nothing when
    // any check fails: too long, not a JSON object, an unknown type, a member
    // missing or of the wrong type, an unknown room, a nick over 32 or a
    // message outside 1..50 characters, a symbol other than "." and "-", a
    // wpm that is not a whole number from 5 to 60, a seq that is not a whole
    // number from 1 to 2^53 or a t outside -2^53..2^53. seq and t may be
    // absent; when present they are relayed as they came.
    static std::optional<ClientMessage> parse(const QString& text);
    // The same, from the frame's UTF-8 bytes.
    static std::optional<ClientMessage> parse(const QByteArray& frame);
};
