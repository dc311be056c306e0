// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the companion server's handling of what its clients send
// (the checks, the moves between rooms, the relaying, the rate limit, the
// dropping of members that do not read or fall silent), driven as a script
// of events from
// up to four clients, without sockets. The input is a list of operations:
// a byte whose low 3 bits pick the operation, the next 2 bits the client and
// the top 3 bits a variant, followed by the operation's own bytes:
//   0 connect   the client joins; 1 byte: whether it leaves the rooms from
//               inside drop() (as a socket does) or later. A client that is
//               in answers a ping instead

//   1 leave     the client's connection ends
//   2 frame     1 length byte, then that many bytes of text (UTF-8)
//   3 message   a frame built from 6 bytes: type, room, wpm, symbol (and a
//               cw's seq and t), lengths
//   4 time      1 byte: the clock moves on by that many 10 ms; members
//               silent for SILENCE_S are dropped, as the server does
//   5 counts    the rooms timer fires
//   6 backlog   1 byte: what the client has not taken, in 4 KiB
//   7 long      variant 0: a message (as 3) padded with spaces to about
//               64 KiB, 1 byte saying how far below or above the frame
//               limit; only the first MAX_LONG_FRAMES of a script, since
//               such frames are slow to make and to check and a few show
//               all the limit does (later ones are sent as plain messages);
//               others: a message (as 3) that another instance of the
//               cluster relays, if it passes the checks there
// A model beside the rooms knows where every client is and what it may
// send, and checks each step against them.
#include "chat/chat_protocol.h"
#include "chat_rooms.h"
#include "client_message.h"
#include "fuzz_check.h"
#include "relay_frame.h"
#include "room_member.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

constexpr int CLIENTS = 4;
constexpr qint64 MAX_PENDING = 64 * 1024;
constexpr int MAX_LONG_FRAMES = 2;
constexpr double SILENCE_S = 5.0;
const QString OBSERVER_ID = QStringLiteral("00000000-0000-4000-8000-000000000000");

class ScriptClock final : public Clock {
  public:
    double now() const override { return time; }
    double time = 100.0;
};

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    QByteArray bytes(std::size_t n)
    {
        n = std::min(n, size_ - at_);
        const QByteArray out(reinterpret_cast<const char*>(data_ + at_), static_cast<qsizetype>(n));
        at_ += n;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What goes onto the wire beneath a member's WebSocket is one whole,
// unmasked text frame holding the payload, its length in the shortest form.
void check_wire(const QByteArray& wire, const QByteArray& payload)
{
    FUZZ_CHECK(wire.size() >= 2 && static_cast<std::uint8_t>(wire.at(0)) == 0x81);
    const auto at = [&wire](qsizetype i) { return static_cast<std::uint8_t>(wire.at(i)); };
    std::uint64_t size = at(1);
    qsizetype header = 2;
    if (size == 126) {
        FUZZ_CHECK(wire.size() >= 4);
        size = (std::uint64_t{at(2)} << 8) | at(3);
        header = 4;
        FUZZ_CHECK(size >= 126);
    } else if (size == 127) {
        FUZZ_CHECK(wire.size() >= 10);
        size = 0;
        for (qsizetype i = 2; i < 10; ++i)
            size = (size << 8) | at(i);
        header = 10;
        FUZZ_CHECK(size > 0xFFFF);
    }
    FUZZ_CHECK(static_cast<std::uint64_t>(wire.size() - header) == size);
    FUZZ_CHECK(wire.mid(header) == payload);
}

// A client as the fuzz target sees it: what it was sent, and its backlog.
class ScriptedMember final : public RoomMember {
  public:
    ScriptedMember(ChatRooms& rooms, bool leaves_at_once)
        : rooms_(rooms), leaves_at_once_(leaves_at_once)
    {
    }
    void send(const QString& text) override { received << text; }
    void relay(RelayFrame& frame) override
    {
        check_wire(frame.wire(), frame.payload());
        received << QString::fromUtf8(frame.payload());
    }
    qint64 backlog() override { return pending; }
    // Called again while it has not left yet (its backlog stays).
    void drop() override
    {
        dropped = true;
        if (leaves_at_once_)
            rooms_.leave(this);
    }

    QStringList received;
    qint64 pending = 0;
    bool dropped = false;

  private:
    ChatRooms& rooms_;
    bool leaves_at_once_;
};

// Where the model holds a client to be.
struct Seat {
    std::unique_ptr<ScriptedMember> member;
    int room = 0;
    std::optional<TokenBucket> bucket;
    QList<int> shown;
    double last_heard = 0;
};

QString room_name(std::uint8_t pick)
{
    const QStringList& rooms = chat_protocol::room_names();
    if (pick < rooms.size())
        return rooms.at(pick);
    switch (pick % 4) {
    case 0:
        return QStringLiteral("cw room");
    case 1:
        return QStringLiteral("DX Room - 40 m");
    case 2:
        return QString();
    default:
        return rooms.first() + QLatin1Char(' ');
    }
}

// A cw's seq or t: absent, inside its range or just outside it.
std::optional<qint64> timing_value(int pick, qint64 min)
{
    using chat_protocol::MAX_EXACT_INTEGER;
    const std::array<qint64, 6> values{min, min - 1, MAX_EXACT_INTEGER, MAX_EXACT_INTEGER + 1,
                                       0,   4711};
    if (pick == 0)
        return std::nullopt;
    return values.at(static_cast<std::size_t>(pick - 1) % values.size());
}

// A frame close to the real ones, so that most of them pass or just fail.
QByteArray message(Input& in)
{
    const std::uint8_t type = in.byte();
    const QString room = room_name(in.byte() % 26);
    const int wpm = in.byte() % 70;
    const std::uint8_t symbol_pick = in.byte();
    const char symbol = ".-x"[symbol_pick % 3];
    const chat_protocol::CwTiming timing{
        timing_value(symbol_pick / 3 % 7, 1),
        timing_value(symbol_pick / 21 % 7, -chat_protocol::MAX_EXACT_INTEGER)};
    const std::uint8_t nick = in.byte() % 40;
    const std::uint8_t text = in.byte() % 60;
    const QString id = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");
    switch (type % 3) {
    case 0:
        return chat_protocol::write_join_room(room);
    case 1:
        return chat_protocol::write_chat(id, QString(nick, QChar(0x263A)), room,
                                         QString(text, QLatin1Char('m')));
    default:
        return chat_protocol::write_cw(id, QString(nick, QLatin1Char('n')), room,
                                       QString(QLatin1Char(symbol)), wpm, timing);
    }
}

// Valid JSON around the frame limit, without 64 KiB of input for it.
QByteArray padded(Input& in)
{
    const qsizetype size = ClientMessage::MAX_FRAME_BYTES - 128 + in.byte();
    const QByteArray inner = message(in);
    QByteArray frame;
    frame.reserve(std::max(size, inner.size()));
    frame.append(inner.left(1));
    frame.append(std::max<qsizetype>(0, size - inner.size()), ' ');
    frame.append(inner.mid(1));
    return frame;
}

class ChatRoomsFuzz {
  public:
    ChatRoomsFuzz() : rooms_(limits(), clock_, clock_) {}

    void run(Input& in)
    {
        while (!in.empty()) {
            const std::uint8_t op = in.byte();
            Seat& seat = seats_[(op >> 3) % CLIENTS];
            switch (op & 7) {
            case 0:
                connect(seat, in.byte() & 1);
                break;
            case 1:
                leave(seat);
                break;
            case 2:
                frame(seat, in.bytes(in.byte()));
                break;
            case 3:
                frame(seat, message(in));
                break;
            case 4:
                pass_time(0.01 * in.byte());
                break;
            case 5:
                counts_out();
                break;
            case 6:
                // A connection that was dropped takes nothing any more.
                if (seat.member && !seat.member->dropped)
                    seat.member->pending = 4096 * static_cast<qint64>(in.byte());
                break;
            default:
                if (op >> 5 == 0)
                    frame(seat, long_frames_++ < MAX_LONG_FRAMES ? padded(in) : message(in));
                else
                    from_cluster(message(in));
                break;
            }
            check_seats();
        }
    }

  private:
    static ChatRooms::Limits limits()
    {
        ChatRooms::Limits l;
        l.rate_per_second = 20;
        l.burst = 5;
        l.max_pending_bytes = MAX_PENDING;
        return l;
    }

    void connect(Seat& seat, bool leaves_at_once)
    {
        if (seat.member) {
            // A pong: nothing is sent, the member is simply heard from. A
            // dropped connection answers nothing.
            if (!seat.member->dropped) {
                rooms_.heard(seat.member.get());
                seat.last_heard = clock_.now();
            }
            FUZZ_CHECK(seat.member->received.isEmpty());
            return;
        }
        seat.member = std::make_unique<ScriptedMember>(rooms_, leaves_at_once);
        seat.room = 0;
        seat.last_heard = clock_.now();
        seat.bucket.emplace(limits().rate_per_second, limits().burst, clock_.now());
        rooms_.join(seat.member.get());
        // The newcomer is sent the counts of its arrival, itself included.
        FUZZ_CHECK(seat.member->received.size() == 1);
        seat.shown = rooms_of(seat.member->received.first());
        FUZZ_CHECK(seat.shown == rooms_.counts());
        FUZZ_CHECK(seat.shown.first() >= 1);
        seat.member->received.clear();
    }

    void leave(Seat& seat)
    {
        if (!seat.member)
            return;
        // A member dropped and gone already is not in the rooms any more.
        const bool gone = seat.member->dropped && rooms_.room_of(seat.member.get()) < 0;
        FUZZ_CHECK(rooms_.leave(seat.member.get()) == !gone);
        FUZZ_CHECK(!rooms_.leave(seat.member.get()));
        seat.member.reset();
    }

    // Those that sent nothing for SILENCE_S go, as the server's idle check
    // drops them: counting a frame refused for its rate or its content as
    // heard, as a pong is.
    void pass_time(double seconds)
    {
        clock_.time += seconds;
        for (Seat& seat : seats_) {
            if (!seat.member || rooms_.room_of(seat.member.get()) < 0)
                continue;
            const bool silent = clock_.now() - seat.last_heard >= SILENCE_S;
            FUZZ_CHECK(rooms_.silent(seat.member.get(), SILENCE_S) == silent);
            if (!silent)
                continue;
            FUZZ_CHECK(rooms_.leave(seat.member.get()));
            FUZZ_CHECK(!rooms_.silent(seat.member.get(), SILENCE_S));
            FUZZ_CHECK(seat.member->received.isEmpty());
            seat.member.reset();
        }
    }

    void frame(Seat& sender, const QByteArray& bytes)
    {
        if (!sender.member || sender.member->dropped)
            return;
        sender.last_heard = clock_.now();
        const QString text = QString::fromUtf8(bytes);
        // What the model expects: the rate first, then the checks.
        const bool allowed = sender.bucket->take(clock_.now());
        const std::optional<ClientMessage> m = allowed ? ClientMessage::parse(text) : std::nullopt;
        const QList<int> before = rooms_.counts();
        const std::array<bool, CLIENTS> dropped_before = dropped();
        const ChatRooms::Outcome outcome = rooms_.receive(sender.member.get(), text);
        const bool moved = outcome.moved;
        FUZZ_CHECK(moved == (m && m->room != sender.room));
        if (m)
            sender.room = m->room;
        const bool relayed = m && m->type != ClientMessage::Type::JoinRoom;
        // What is handed on to other instances is what went to the room.
        FUZZ_CHECK(outcome.room == (relayed ? m->room : -1));
        FUZZ_CHECK(outcome.relayed == (relayed ? m->relay : QByteArray()));
        if (!moved)
            FUZZ_CHECK(rooms_.counts() == before || relayed);
        check_delivery(relayed ? &*m : nullptr, dropped_before);
    }

    // What another instance relays goes to the members here alone; the
    // room and the frame come checked by that instance.
    void from_cluster(const QByteArray& bytes)
    {
        const std::optional<ClientMessage> m = ClientMessage::parse(QString::fromUtf8(bytes));
        if (!m || m->type == ClientMessage::Type::JoinRoom)
            return;
        const QList<int> before = rooms_.counts();
        const std::array<bool, CLIENTS> dropped_before = dropped();
        rooms_.relay(m->room, m->relay);
        // Only a member dropped here, leaving at once, changes the counts.
        FUZZ_CHECK(rooms_.counts() == before || dropped() != dropped_before);
        check_delivery(&*m, dropped_before);
    }

    std::array<bool, CLIENTS> dropped() const
    {
        std::array<bool, CLIENTS> result{};
        for (std::size_t i = 0; i < seats_.size(); ++i)
            result[i] = seats_[i].member && seats_[i].member->dropped;
        return result;
    }

    // Only a message that passed every check is relayed, in the server's
    // own form, and only to the members of its room that still take what
    // they are sent; one that does not is dropped instead.
    void check_delivery(const ClientMessage* m, const std::array<bool, CLIENTS>& dropped_before)
    {
        for (std::size_t i = 0; i < seats_.size(); ++i) {
            Seat& seat = seats_[i];
            if (!seat.member)
                continue;
            ScriptedMember& member = *seat.member;
            const QStringList got = member.received;
            member.received.clear();
            const bool in_room = m && seat.room == m->room && !dropped_before[i];
            if (!in_room) {
                FUZZ_CHECK(got.isEmpty());
                FUZZ_CHECK(member.dropped == dropped_before[i]);
                continue;
            }
            if (member.pending > MAX_PENDING) {
                FUZZ_CHECK(got.isEmpty());
                FUZZ_CHECK(member.dropped);
                continue;
            }
            FUZZ_CHECK(!member.dropped);
            FUZZ_CHECK(got.size() == 1);
            FUZZ_CHECK(got.first() == QString::fromUtf8(m->relay));
            check_relay(got.first(), *m);
        }
    }

    // What went out reads as the client's own message back, with the room
    // it names, whatever the frame that caused it looked like.
    static void check_relay(const QString& text, const ClientMessage& m)
    {
        const std::optional<ClientMessage> again = ClientMessage::parse(text);
        FUZZ_CHECK(again && again->type == m.type && again->room == m.room);
        FUZZ_CHECK(again->relay == m.relay);
    }

    void counts_out()
    {
        rooms_.send_counts_where_changed();
        const QList<int> now = rooms_.counts();
        for (Seat& seat : seats_) {
            if (!seat.member)
                continue;
            QStringList& got = seat.member->received;
            if (rooms_.room_of(seat.member.get()) < 0) {
                FUZZ_CHECK(got.isEmpty());
                continue;
            }
            FUZZ_CHECK(got.size() == (seat.shown == now ? 0 : 1));
            if (!got.isEmpty())
                FUZZ_CHECK(rooms_of(got.first()) == now);
            seat.shown = now;
            got.clear();
        }
    }

    static QList<int> rooms_of(const QString& text)
    {
        const chat_protocol::Incoming in =
            chat_protocol::read_frame(text.toUtf8(), false, OBSERVER_ID);
        FUZZ_CHECK(in.kind == chat_protocol::Incoming::Kind::Rooms);
        // The server takes and relays the cw timing.
        FUZZ_CHECK(in.timing);
        QList<int> counts;
        for (const QString& count : in.room_counts) {
            bool is_number = false;
            counts << count.toInt(&is_number);
            FUZZ_CHECK(is_number);
        }
        return counts;
    }

    // The rooms and the model agree on who is where; no count is negative
    // and together they are the members.
    void check_seats() const
    {
        int members = 0;
        QList<int> expected(chat_protocol::room_names().size(), 0);
        for (const Seat& seat : seats_) {
            if (!seat.member)
                continue;
            const int room = rooms_.room_of(seat.member.get());
            if (seat.member->dropped && room < 0)
                continue;
            FUZZ_CHECK(room == seat.room);
            ++expected[room];
            ++members;
        }
        const QList<int> counts = rooms_.counts();
        int sum = 0;
        for (int count : counts) {
            FUZZ_CHECK(count >= 0);
            sum += count;
        }
        FUZZ_CHECK(counts == expected);
        FUZZ_CHECK(sum == members && rooms_.size() == members);
    }

    ScriptClock clock_;
    ChatRooms rooms_;
    std::array<Seat, CLIENTS> seats_;
    int long_frames_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    ChatRoomsFuzz().run(in);
    return 0;
}
