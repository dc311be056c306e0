// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/clock.h"
#include "token_bucket.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class RoomMember;

// The chat server's rules, apart from its sockets: every member is in one of
// the 20 rooms. A new member starts in "CW Room" and is sent the counts at
// once; join_room moves it, and a chat or cw naming another room moves it
// there first; chat and cw go to every member of the room, the sender
// included, in the server's own form (as they came, when they came in it),
// framed once for the whole room; a member that has not taken its
// backlog is dropped rather than sent more. Frames that fail a check or
// exceed the member's rate are dropped without a word. The counts may
// include members held elsewhere (other instances of a cluster), which the
// caller keeps up to date. Every rooms message says "timing": true. The
// rooms note when each member was last heard from; the caller drops those
// that fall silent. The members are the caller's; this only points at them.
class ChatRooms {
  public:
    struct Limits {
        double rate_per_second = 100;
        double burst = 100;
        qint64 max_pending_bytes = qint64{256} * 1024;
    };

    // clock: for the rate limit. heard_clock: for when members were last
    // heard from; apart, so that a rate driven by a test's clock does not
    // make members look silent.
    ChatRooms(Limits limits, const Clock& clock, const Clock& heard_clock);

    void join(RoomMember* member);
    // False if it was not a member. The counts change when it was.
    bool leave(RoomMember* member);
    struct Outcome {
        bool moved = false; // the counts changed; sent out later
        int room = -1;      // with what was relayed to it, if anything
        QByteArray relayed;
    };
    // A text frame from a member: it is heard from, whatever the frame.
    Outcome receive(RoomMember* member, const QString& text);
    // Anything else from a member (a pong, a binary frame) shows it is there.
    void heard(RoomMember* member);
    // Whether a member has sent nothing for limit_s seconds or more.
    bool silent(const RoomMember* member, double limit_s) const;
    // A frame already checked elsewhere, to this room's members.
    void relay(int room, const QByteArray& frame);
    // Members held elsewhere, per room, added to the counts.
    void set_other_counts(const QList<int>& counts) { others = counts; }
    // Sends the counts to every member that was last sent other counts.
    void send_counts_where_changed();
    // Forgets every member.
    void clear();

    int size() const { return static_cast<int>(joined.size()); }
    // The members here and elsewhere, per room, as the members are shown.
    QList<int> counts() const;
    QList<int> local_counts() const;
    // The member's room (an index into chat_protocol::room_names()), or -1.
    int room_of(const RoomMember* member) const;
    QList<RoomMember*> members() const { return joined.keys(); }

  private:
    struct Member {
        int room;
        TokenBucket bucket;
        // The counts this member was last sent. A newcomer gets the counts
        // of its arrival at once, so the members do not all hold the same.
        QList<int> shown;
        // When it last sent anything, in seconds of heard_clock.
        double last_heard;
    };

    bool move(RoomMember* member, int room);

    Limits limits;
    const Clock& clock;
    const Clock& heard_clock;
    QHash<RoomMember*, Member> joined;
    QList<QSet<RoomMember*>> rooms; // members per room, in room_names() order
    QList<int> others;
};
