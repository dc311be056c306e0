// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_rooms.h"

#include "chat/chat_protocol.h"
#include "client_message.h"
#include "relay_frame.h"
#include "room_member.h"

#include <optional>

// Gives each room name its own empty set; the list is not resized later, so a room index stays
// valid. joined and rooms record the same membership from two sides: Member::room says which set
// holds the pointer, so the two must change together.
ChatRooms::ChatRooms(Limits room_limits, const Clock& rate_clock, const Clock& silence_clock)
    : limits(room_limits), clock(rate_clock), heard_clock(silence_clock),
      rooms(chat_protocol::room_names().size())
{
}

// Expects a member not yet joined: a second join would reset its entry to room 0 but leave the
// pointer in its former room's set.
void ChatRooms::join(RoomMember* member)
{
    Member& added = *joined.insert(
        member, Member{0,
                       TokenBucket(limits.rate_per_second, limits.burst, clock.now()),
                       {},
                       heard_clock.now()});
    rooms[0].insert(member);
    // Counted after the insertion, so the newcomer sees itself included; storing the counts spares
    // it a repeat until they differ.
    added.shown = counts();
    member->send(QString::fromUtf8(chat_protocol::write_rooms(added.shown, true)));
}

bool ChatRooms::leave(RoomMember* member)
{
    const auto found = joined.find(member);
    if (found == joined.end())
        return false;
    // The set is found through the entry, so this has to come before the erase.
    rooms[found->room].remove(member);
    joined.erase(found);
    return true;
}

ChatRooms::Outcome ChatRooms::receive(RoomMember* member, const QString& text)
{
    Outcome outcome;
    const auto found = joined.find(member);
    if (found == joined.end())
        return outcome;
    // Noted before the rate check, so a member over its rate still does not look silent.
    found->last_heard = heard_clock.now();
    // The token is spent before parsing, so malformed frames use up the rate too.
    if (!found->bucket.take(clock.now()))
        return outcome;
    const std::optional<ClientMessage> message = ClientMessage::parse(text);
    if (!message)
        return outcome;
    outcome.moved = move(member, message->room);
    if (message->type == ClientMessage::Type::JoinRoom)
        return outcome;
    outcome.room = message->room;
    outcome.relayed = message->relay;
    // Last: relaying may drop members, the sender among them.
    relay(message->room, message->relay);
    return outcome;
}

void ChatRooms::heard(RoomMember* member)
{
    const auto found = joined.find(member);
    if (found != joined.end())
        found->last_heard = heard_clock.now();
}

bool ChatRooms::silent(const RoomMember* member, double limit_s) const
{
    const auto found = joined.constFind(const_cast<RoomMember*>(member));
    // An unknown member is not reported as silent.
    return found != joined.constEnd() && heard_clock.now() - found->last_heard >= limit_s;
}

bool ChatRooms::move(RoomMember* member, int room)
{
    const auto moving = joined.find(member);
    // Naming the room it is already in is no move, so an ordinary chat does not report changed
    // counts.
    if (moving == joined.end() || moving->room == room)
        return false;
    rooms[moving->room].remove(member);
    rooms[room].insert(member);
    moving->room = room;
    return true;
}

void ChatRooms::relay(int room, const QByteArray& frame)
{
    RelayFrame relayed(frame);
    // A copy: a member dropped below may leave the room at once.
    const QSet<RoomMember*> members = rooms.at(room);
    QList<RoomMember*> stalled;
    for (RoomMember* member : members) {
        // With the default limit, a backlog of exactly 262144 bytes still gets the frame; one byte
        // more marks the member for dropping.
        if (member->backlog() > limits.max_pending_bytes)
            stalled << member;
        else
            member->relay(relayed);
    }
    for (RoomMember* member : stalled)
        member->drop();
}

// Compared per member, not with the last broadcast: a member that arrived
// after it holds newer counts, and a departure that brings the counts back to
// the broadcast ones must still reach it.
void ChatRooms::send_counts_where_changed()
{
    const QList<int> now = counts();
    QString text;
    for (auto it = joined.begin(); it != joined.end(); ++it) {
        if (it->shown == now)
            continue;
        // Encoded at the first member that is behind, then shared by the rest.
        if (text.isEmpty())
            text = QString::fromUtf8(chat_protocol::write_rooms(now, true));
        it->shown = now;
        it.key()->send(text);
    }
}

void ChatRooms::clear()
{
    joined.clear();
    for (QSet<RoomMember*>& room : rooms)
        room.clear();
}

QList<int> ChatRooms::local_counts() const
{
    QList<int> result;
    result.reserve(rooms.size());
    for (const QSet<RoomMember*>& room : rooms)
        result << static_cast<int>(room.size());
    return result;
}

QList<int> ChatRooms::counts() const
{
    QList<int> result = local_counts();
    // others may be empty or shorter: local counts 3, 1 with others holding just 2 give 5, 1.
    for (qsizetype i = 0; i < result.size() && i < others.size(); ++i)
        result[i] += others.at(i);
    return result;
}

int ChatRooms::room_of(const RoomMember* member) const
{
    const auto found = joined.constFind(const_cast<RoomMember*>(member));
    return found == joined.constEnd() ? -1 : found->room;
}
