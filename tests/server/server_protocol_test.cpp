// SPDX-License-Identifier: GPL-3.0-or-later
// The companion server's side of the protocol: which frames it takes, what it
// relays to whom, the member counts, and its limits. Frame checks and the rate
// limit are tested as pure code; rooms and relaying with real clients over TLS.
#include "chat/chat_protocol.h"
#include "chat_server.h"
#include "client_message.h"
#include "raw_chat_client.h"
#include "test_certificate.h"
#include "token_bucket.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include <memory>

// Feeds tables of frames to ClientMessage::parse() and fixed times to a TokenBucket, then talks to
// a ChatServer running in the test's own process. initTestCase() makes the certificate, start()
// points a server at it, and join() hands back a client only once its first frame has come, so
// clients joined in turn have arrived in that order. That a frame was not relayed is shown by
// order, not by waiting: a later frame is sent, and anything relayed before it would stand ahead
// of it in the receiver's list. The counts are sent on their own schedule, so tests mostly poll
// for them.
Q_DECLARE_METATYPE(ClientMessage::Type)

namespace {

// The longest a wait may take, not a pause: the polls end as soon as their condition holds, so
// only a failing test spends these 20 seconds.
constexpr int WAIT_MS = 20000;
// Used by whichever client is sending. The tests tell members apart by their connection, never by
// this id.
const QString ID = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");
// The dash is U+2013, and the name must match to the character: the same name with a hyphen is
// among the invalid frames below. Its index is 4.
const QString DX40 = QStringLiteral("DX Room \u2013 40 m");

// The counts message with every room empty except those given (index, count).
QString rooms_text(const QList<QPair<int, int>>& occupied)
{
    // Indices follow the order of room_names() and must lie within it. The whole text is compared,
    // so rooms_text({{0, 2}}) also claims that the other rooms are empty.
    QList<int> counts(chat_protocol::room_names().size(), 0);
    for (const auto& [room, count] : occupied)
        counts[room] = count;
    return QString::fromUtf8(chat_protocol::write_rooms(counts, true));
}

// Frames made here are in the form the server relays untouched, so the tests can compare what
// arrives with the very bytes that were sent.
QByteArray chat(const QString& room, const QString& message, const QString& nick = "n")
{
    return chat_protocol::write_chat(ID, nick, room, message);
}

// Time stands still for the first `frozen_calls` readings, then jumps far
// ahead. The server reads the clock once per connection and once per frame,
// so the number of frames that fall in the frozen time is exact, however the
// frames are spread over the event loop.
class SteppingClock final : public Clock {
  public:
    explicit SteppingClock(int frozen_calls) : frozen_calls_(frozen_calls) {}
    // With frozen_calls 152, readings 1 to 152 give 0 and the 153rd gives 1000. An extra reading
    // anywhere in the server would move the jump, so tests using this depend on the exact number
    // of readings.
    double now() const override { return ++calls_ <= frozen_calls_ ? 0.0 : 1000.0; }

  private:
    int frozen_calls_;
    // Mutable because now() is const in Clock, yet has to count its calls.
    mutable int calls_ = 0;
};

// A client that opens the connection by hand and then never writes again, so
// it answers no ping: a program stopped, or a host gone, as the server sees it.
class MuteClient final {
  public:
    // Connecting the handlers after connectToHostEncrypted() is in time, since the connection
    // makes progress only in the event loop. The configuration must be set before it, as the
    // handshake uses it.
    MuteClient(const QString& ca_file, quint16 port)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Adds the test's own authority to the usual ones. Without it the server's certificate
        // would fail verification and encrypted() would not come.
        config.addCaCertificates(ca_file, QSsl::Pem);
        socket_.setSslConfiguration(config);
        socket_.connectToHostEncrypted(QStringLiteral("localhost"), port);
        // The upgrade request waits for the TLS handshake to end and is the only thing this client
        // writes. A full WebSocket class would answer pings by itself, which is what this one must
        // not do.
        QObject::connect(&socket_, &QSslSocket::encrypted, &socket_, [this, port] {
            socket_.write(QStringLiteral("GET / HTTP/1.1\r\nHost: localhost:%1\r\n"
                                         "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                         "Sec-WebSocket-Version: 13\r\n\r\n")
                              .arg(port)
                              .toLatin1());
        });
        // The answer may come in pieces, so it is collected. Later frames, pings among them, land
        // in the same buffer and are not interpreted.
        QObject::connect(&socket_, &QSslSocket::readyRead, &socket_,
                         [this] { answer_ += socket_.readAll(); });
    }
    // 101 is the HTTP status for switching protocols: from here on the server has a WebSocket
    // client. Looking at the start only keeps this true when frames follow the header.
    bool upgraded() const { return answer_.startsWith("HTTP/1.1 101"); }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

  private:
    QSslSocket socket_;
    QByteArray answer_;
};

} // namespace

class ServerProtocolTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void takes_valid_frames_data();
    void takes_valid_frames();
    void drops_invalid_frames_data();
    void drops_invalid_frames();
    void token_bucket_limits_the_rate();
    void new_client_starts_in_cw_room_with_the_counts();
    void newcomer_hears_a_departure_that_restores_earlier_counts();
    void relays_to_the_senders_room_only();
    void relays_each_frame_to_every_member_alike();
    void message_naming_another_room_moves_its_sender();
    void bad_frames_are_dropped_and_the_client_kept();
    void rate_limit_drops_the_excess();
    void connections_over_the_limit_are_refused();
    void over_size_frame_closes_only_that_client();
    void silent_client_is_dropped_and_one_that_answers_pings_kept();

  private:
    // The clock is borrowed and has to outlive the server, so a test declares it first.
    std::unique_ptr<ChatServer> start(ChatServer::Options options = {},
                                      const Clock* clock = nullptr);
    // Connected and holding its first counts, or nullptr.
    std::unique_ptr<RawChatClient> join(const ChatServer& server);

    // One certificate serves all the tests. Servers read its files and clients trust its
    // authority, so it lives as long as the test object.
    TestCertificate certificate_;
};

// QtTest runs this before the first test. If it fails, the others are not run, which is right as
// none of the TLS connections could be made.
void ServerProtocolTest::initTestCase()
{
    QString error;
    QVERIFY2(certificate_.make(&error), qPrintable(error));
}

std::unique_ptr<ChatServer> ServerProtocolTest::start(ChatServer::Options options,
                                                      const Clock* clock)
{
    // Port 0 lets the system choose a free port, so runs side by side don't collide; join() asks
    // the server which one it got. These three options replace the caller's, the rest stay as
    // given.
    options.port = 0;
    options.cert_file = certificate_.cert_file();
    options.key_file = certificate_.key_file();
    auto server = std::make_unique<ChatServer>(options, clock);
    QString error;
    // A failure is only reported and the server returned all the same. The test then fails at its
    // first join(), which gives up after WAIT_MS.
    if (!server->listen(&error))
        qWarning("server: %s", qPrintable(error));
    return server;
}

// Callers must check the result before using it, as nullptr means no frame came in time. The
// client is destroyed in that case.
std::unique_ptr<RawChatClient> ServerProtocolTest::join(const ChatServer& server)
{
    auto client = std::make_unique<RawChatClient>(certificate_.ca_file());
    client->open(server.port());
    RawChatClient* c = client.get();
    // The first frame a client gets is the counts message, so once anything has come the server
    // has taken the client in and put it in a room.
    if (!QTest::qWaitFor([c] { return !c->received().isEmpty(); }, WAIT_MS))
        return nullptr;
    return client;
}

void ServerProtocolTest::takes_valid_frames_data()
{
    // The relay column is the exact text to pass on to the members. It is empty for a join, which
    // is not relayed. The room is an index into room_names().
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<ClientMessage::Type>("type");
    QTest::addColumn<int>("room");
    QTest::addColumn<QByteArray>("relay");
    using T = ClientMessage::Type;

    QTest::newRow("join a DX room")
        << chat_protocol::write_join_room(DX40) << T::JoinRoom << 4 << QByteArray();
    // The members may come in any order: here the room stands before the type that says how to
    // read it.
    QTest::newRow("join, compact JSON") << QByteArray(R"({"room":"One Room","type":"join_room"})")
                                        << T::JoinRoom << 19 << QByteArray();
    QTest::newRow("chat as the client writes it")
        << chat(DX40, "hello") << T::Chat << 4 << chat(DX40, "hello");
    // An empty nick is valid, though an empty message is not. The unknown member x doesn't spoil
    // the frame, but it forces a rewrite, so members never see it.
    QTest::newRow("chat rewritten, unknown members left out")
        << QByteArray(
               R"({"message":"hi","room":"CW Room","nick":"","client_id":"c","type":"chat","x":[1]})")
        << T::Chat << 0 << chat_protocol::write_chat("c", "", "CW Room", "hi");
    // Both limits at their highest valid value. Each emoji takes two UTF-16 units, so the nick has
    // a QString size of 64: the limit of 32 counts characters, not units.
    QTest::newRow("chat, nick of 32 emoji, message of 50 characters")
        << chat("Kilo Room", QString(50, 'm'), QString("\U0001F600").repeated(32)) << T::Chat << 15
        << chat("Kilo Room", QString(50, 'm'), QString("\U0001F600").repeated(32));
    QTest::newRow("cw") << chat_protocol::write_cw(ID, "K1ABC", "X-Ray Room", "-", 25) << T::Cw
                        << 17 << chat_protocol::write_cw(ID, "K1ABC", "X-Ray Room", "-", 25);
    QTest::newRow("cw at 5 wpm") << chat_protocol::write_cw(ID, "a", "CW Room", ".", 5) << T::Cw
                                 << 0 << chat_protocol::write_cw(ID, "a", "CW Room", ".", 5);
    QTest::newRow("cw with seq and t relayed as they came")
        << chat_protocol::write_cw(ID, "K1ABC", "CW Room", ".", 20, {7, 123456789}) << T::Cw << 0
        << chat_protocol::write_cw(ID, "K1ABC", "CW Room", ".", 20, {7, 123456789});
    // 9007199254740992 is 2^53, up to which a double holds each whole number exactly. Both ends
    // are valid, and the digits must come through unchanged.
    QTest::newRow("cw with seq and t at the edges of the exact range, compact")
        << QByteArray(
               R"({"type":"cw","client_id":"c","nick":"a","room":"CW Room","symbol":"-","wpm":20,)"
               R"("seq":9007199254740992,"t":-9007199254740992})")
        << T::Cw << 0
        << QByteArray(
               R"({"type":"cw","client_id":"c","nick":"a","room":"CW Room","symbol":"-","wpm":20,)"
               R"("seq":9007199254740992,"t":-9007199254740992})");
    // A number written with a fraction of zero is still whole, so it is taken, but it goes out as
    // 5. It also shows that t may come without seq.
    QTest::newRow("cw with t only, before wpm, written as 5.0")
        << QByteArray(
               R"({"type":"cw","t":5.0,"client_id":"c","nick":"a","room":"CW Room","symbol":"-","wpm":20})")
        << T::Cw << 0 << chat_protocol::write_cw("c", "a", "CW Room", "-", 20, {std::nullopt, 5});
    QTest::newRow("cw at 60 wpm written as 60.0")
        << QByteArray(
               R"({"type":"cw","client_id":"c","nick":"a","room":"CW Room","symbol":".","wpm":60.0})")
        << T::Cw << 0 << chat_protocol::write_cw("c", "a", "CW Room", ".", 60);
    // 2e1 is 20, so the value is valid while its spelling is not the plain one. Members get the
    // plain spelling.
    QTest::newRow("cw with wpm as 2e1 written anew")
        << QByteArray(
               R"({"type":"cw","client_id":"c","nick":"a","room":"CW Room","symbol":".","wpm":2e1})")
        << T::Cw << 0 << chat_protocol::write_cw("c", "a", "CW Room", ".", 20);
    // Blanks alone are no reason to rewrite: the expected relay is the input byte for byte, with
    // its spacing and its unescaped UTF-8.
    QTest::newRow("chat with blanks and plain UTF-8 relayed as it came")
        << QByteArray(R"({ "type" : "chat", "client_id": "c", "nick": "Zoë", )"
                      R"("room": "DX Room – 40 m", "message": "a: {b} [c]" })")
        << T::Chat << 4
        << QByteArray(R"({ "type" : "chat", "client_id": "c", "nick": "Zoë", )"
                      R"("room": "DX Room – 40 m", "message": "a: {b} [c]" })");
    // Braces, brackets, colons and an escaped quote inside strings must not be taken for structure
    // when deciding whether the frame can go out as it came.
    QTest::newRow("cw with escapes, colons and brackets in its texts relayed as it came")
        << QByteArray(R"({"type":"cw","client_id":"c:}","nick":"q\":{[","room":"CW Room",)"
                      R"("symbol":"-","wpm":20,"seq":3,"t":-7})")
        << T::Cw << 0
        << QByteArray(R"({"type":"cw","client_id":"c:}","nick":"q\":{[","room":"CW Room",)"
                      R"("symbol":"-","wpm":20,"seq":3,"t":-7})");
    // JSON readers differ on which of two equal names counts. Writing the frame anew with the
    // last, b, leaves members nothing to disagree about.
    QTest::newRow("chat naming a member twice written anew with the last")
        << QByteArray(
               R"({"type":"chat","client_id":"c","nick":"a","nick":"b","room":"CW Room","message":"hi"})")
        << T::Chat << 0 << chat_protocol::write_chat("c", "b", "CW Room", "hi");
    // The blanks alone make up MAX_VERBATIM_BYTES, so the whole frame is longer than that. It is
    // still valid, but only the short rewritten form is passed on.
    QTest::newRow("chat padded past the longest the server writes written anew")
        << QByteArray(R"({"type":"chat",)") + QByteArray(ClientMessage::MAX_VERBATIM_BYTES, ' ') +
               QByteArray(R"("client_id":"c","nick":"","room":"CW Room","message":"hi"})")
        << T::Chat << 0 << chat_protocol::write_chat("c", "", "CW Room", "hi");
}

void ServerProtocolTest::takes_valid_frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(ClientMessage::Type, type);
    QFETCH(int, room);
    QFETCH(QByteArray, relay);
    // From the socket's text and from its bytes alike.
    for (const std::optional<ClientMessage>& message :
         {ClientMessage::parse(QString::fromUtf8(frame)), ClientMessage::parse(frame)}) {
        // Must come first: the checks after it read through the optional, and a failed QVERIFY
        // leaves the function.
        QVERIFY(message);
        QCOMPARE(message->type, type);
        QCOMPARE(message->room, room);
        QCOMPARE(message->relay, relay);
    }
}

void ServerProtocolTest::drops_invalid_frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    // An object left open on purpose: each row adds the remaining members and the closing brace.
    // All it holds is valid, so a row is dropped for what it adds.
    const QByteArray cw_head = R"({"type":"cw","client_id":"c","nick":"a","room":"CW Room",)";
    const auto row = [](const char* name, const QByteArray& frame) {
        QTest::newRow(name) << frame;
    };
    row("not JSON", "hello");
    row("JSON array", R"([{"type":"join_room","room":"CW Room"}])");
    row("unknown type", R"({"type":"rooms","rooms":{}})");
    row("no type", R"({"room":"CW Room"})");
    row("join an unknown room", R"({"type":"join_room","room":"Nowhere"})");
    row("join with a hyphen for the en dash", R"({"type":"join_room","room":"DX Room - 40 m"})");
    row("join a room in other case", R"({"type":"join_room","room":"cw room"})");
    row("join without room", R"({"type":"join_room"})");
    row("join with a room number", R"({"type":"join_room","room":1})");
    row("chat with an empty message", chat("CW Room", ""));
    // One character more than the longest message in the valid table; the rows for 33 and 65
    // characters test their limits in the same way.
    row("chat with 51 characters", chat("CW Room", QString(51, 'm')));
    row("chat with a 33-character nick", chat("CW Room", "hi", QString(33, 'n')));
    row("chat without nick", R"({"type":"chat","client_id":"c","room":"CW Room","message":"hi"})");
    row("chat with a number for nick",
        R"({"type":"chat","client_id":"c","nick":1,"room":"CW Room","message":"hi"})");
    row("chat without client_id", R"({"type":"chat","nick":"a","room":"CW Room","message":"hi"})");
    row("chat with a 65-character client_id",
        chat_protocol::write_chat(QString(65, 'c'), "a", "CW Room", "hi"));
    row("chat without room", R"({"type":"chat","client_id":"c","nick":"a","message":"hi"})");
    row("chat in an unknown room", chat("Nowhere", "hi"));
    row("cw with another symbol", cw_head + R"("symbol":"x","wpm":20})");
    row("cw with two symbols", cw_head + R"("symbol":"..","wpm":20})");
    row("cw without symbol", cw_head + R"("wpm":20})");
    row("cw at 4 wpm", cw_head + R"("symbol":".","wpm":4})");
    row("cw at 61 wpm", cw_head + R"("symbol":".","wpm":61})");
    // Within the range of 5 to 60 but not whole, unlike 60.0 in the valid table.
    row("cw at 20.5 wpm", cw_head + R"("symbol":".","wpm":20.5})");
    row("cw with wpm as text", cw_head + R"("symbol":".","wpm":"20"})");
    row("cw without wpm", cw_head + R"("symbol":"."})");
    row("cw with seq 0", cw_head + R"("symbol":".","wpm":20,"seq":0,"t":1})");
    row("cw with seq 1.5", cw_head + R"("symbol":".","wpm":20,"seq":1.5,"t":1})");
    row("cw with seq as text", cw_head + R"("symbol":".","wpm":20,"seq":"1","t":1})");
    row("cw with seq beyond 2^53", cw_head + R"("symbol":".","wpm":20,"seq":9007199254740993000})");
    // 2^53 + 2, the next value a double can hold. 2^53 + 1 would be rounded to 2^53 on reading and
    // pass for the valid edge, so it could not serve here.
    row("cw with t beyond 2^53",
        cw_head + R"("symbol":".","wpm":20,"seq":1,"t":9007199254740994})");
    row("cw with t below -2^53", cw_head + R"("symbol":".","wpm":20,"t":-9007199254740994})");
    row("cw with fractional t", cw_head + R"("symbol":".","wpm":20,"seq":1,"t":0.5})");
    // Null is not the same as left out: a cw frame without t is valid.
    row("cw with t null", cw_head + R"("symbol":".","wpm":20,"seq":1,"t":null})");
    row("cw with t as text", cw_head + R"("symbol":".","wpm":20,"seq":1,"t":"1"})");
    // The text is a valid join followed by 65536 blanks, which JSON allows, so its length is the
    // only reason to drop it.
    row("over 64 KiB", R"({"type":"join_room","room":"CW Room"})" + QByteArray(64 * 1024, ' '));
}

void ServerProtocolTest::drops_invalid_frames()
{
    QFETCH(QByteArray, frame);
    QVERIFY(!ClientMessage::parse(QString::fromUtf8(frame)));
}

void ServerProtocolTest::token_bucket_limits_the_rate()
{
    // The bucket starts full, so three takes succeed at time 0 with no time gone by, and the
    // fourth finds it empty.
    TokenBucket bucket(2.0, 3.0, 0.0); // 2 per second, 3 at once
    QVERIFY(bucket.take(0.0));
    QVERIFY(bucket.take(0.0));
    QVERIFY(bucket.take(0.0));
    QVERIFY(!bucket.take(0.0));
    QVERIFY(!bucket.take(0.49)); // 0.98 of a token
    // The refused take at 0.49 must cost nothing: its 0.98 of a token stays, and the last
    // hundredth of a second brings it to 1.
    QVERIFY(bucket.take(0.5));
    // A long pause fills it only up to its capacity.
    QVERIFY(bucket.take(100.0));
    // The 99.5 seconds since the last take would be worth 199 tokens. Three takes succeed and the
    // fourth fails, so only 3 were kept.
    QVERIFY(bucket.take(100.0));
    QVERIFY(bucket.take(100.0));
    QVERIFY(!bucket.take(100.0));
    // A clock going backwards gives nothing back.
    QVERIFY(!bucket.take(50.0));
    // Time is still counted from 100, which gives 0.8 of a token. Had the reading of 50 been
    // stored, 50.4 seconds would count as passed and this take would succeed.
    QVERIFY(!bucket.take(100.4));
    // Half a second after 100 at 2 per second makes exactly one token.
    QVERIFY(bucket.take(100.5));
}

void ServerProtocolTest::new_client_starts_in_cw_room_with_the_counts()
{
    auto server = start();
    auto a = join(*server);
    QVERIFY(a);
    // The first message already counts the newcomer itself, in room 0.
    QCOMPARE(a->received().first(), rooms_text({{0, 1}}));
    auto b = join(*server);
    QVERIFY(b);
    QCOMPARE(b->received().first(), rooms_text({{0, 2}}));
    // Polled, unlike b's own first message: those already there are told of an arrival later.
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 2}}), WAIT_MS);

    // Destroying the client ends its connection, and its place in the room must go with it.
    b.reset();
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 1}}), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(server->client_count(), 1, WAIT_MS);
}

// A newcomer is sent the counts of its arrival, which the others are sent
// only when the delay is over. A departure within that delay brings the
// counts back to what the others were sent last: the newcomer must still
// hear of it.
void ServerProtocolTest::newcomer_hears_a_departure_that_restores_earlier_counts()
{
    ChatServer::Options options;
    // Long enough that b can arrive and a can leave within one delay.
    options.rooms_delay_ms = 1000;
    auto server = start(options);
    auto a = join(*server);
    QVERIFY(a);
    QTest::qWait(1500); // the delay after a's arrival is over
    auto b = join(*server);
    QVERIFY(b);
    // Makes sure b has been told 2, so that the 1 awaited below can only be news of a's departure.
    QCOMPARE(b->last_rooms(), rooms_text({{0, 2}}));
    a.reset(); // gone well within the delay after b's arrival
    QTRY_COMPARE_WITH_TIMEOUT(b->last_rooms(), rooms_text({{0, 1}}), WAIT_MS);
}

void ServerProtocolTest::relays_to_the_senders_room_only()
{
    auto server = start();
    auto a = join(*server);
    auto b = join(*server);
    auto c = join(*server);
    QVERIFY(a && b && c);
    c->send(chat_protocol::write_join_room("Alpha Room"));
    // Room 6 is Alpha Room; a and b stay in room 0, where all three began.
    const QString apart = rooms_text({{0, 2}, {6, 1}});
    // Both sides must have the new counts before anyone chats, so the move is known to be complete
    // when the first message goes out.
    QTRY_VERIFY_WITH_TIMEOUT(a->last_rooms() == apart && c->last_rooms() == apart, WAIT_MS);

    a->send(chat("CW Room", "to cw"));
    // The sender gets its own message back like any other member. The tests use this echo to know
    // that the server has handled a frame.
    QTRY_COMPARE_WITH_TIMEOUT(a->relayed(), QStringList{chat("CW Room", "to cw")}, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(b->relayed(), QStringList{chat("CW Room", "to cw")}, WAIT_MS);
    // The server relayed "to cw" before a saw it, so c would have it before
    // its own echo.
    c->send(chat_protocol::write_cw(ID, "c", "Alpha Room", ".", 20));
    QTRY_COMPARE_WITH_TIMEOUT(c->relayed(),
                              QStringList{chat_protocol::write_cw(ID, "c", "Alpha Room", ".", 20)},
                              WAIT_MS);
    a->send(chat("CW Room", "end"));
    QTRY_COMPARE_WITH_TIMEOUT(a->relayed().size(), 2, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(b->relayed().size(), 2, WAIT_MS);
    // b has two frames in all, "to cw" and this one, so c's cw frame from Alpha Room did not reach
    // it.
    QCOMPARE(b->relayed().last(), QString::fromUtf8(chat("CW Room", "end")));
}

// Frames of each length form (under 126 bytes and over), one relayed as it
// came and one written anew, reach the sender and the other member the same,
// in order.
void ServerProtocolTest::relays_each_frame_to_every_member_alike()
{
    auto server = start();
    auto a = join(*server);
    auto b = join(*server);
    QVERIFY(a && b);
    // Valid with nothing to clean up, so it is relayed with its blanks, and it is short enough for
    // the one-byte length.
    const QByteArray as_sent = R"({"type": "chat", "client_id": "c", "nick": "Zoë", )"
                               R"("room": "CW Room", "message": "é"})";
    // The unknown member x makes the server write this one anew, so the expected text differs from
    // what is sent.
    const QByteArray padded = R"({"type":"chat","client_id":"c","nick":"",   "x": 1, )"
                              R"("room":"CW Room","message":"hi"})";
    // Each U+2013 takes 3 bytes in UTF-8, so the message alone has 150. WebSocket gives payloads
    // over 125 bytes in a longer length form, and the check below makes sure this frame needs it.
    const QByteArray long_one = chat("CW Room", QString(50, QChar(0x2013)), QString(32, 'n'));
    QVERIFY(long_one.size() > 125);
    a->send(as_sent);
    a->send(padded);
    b->send(long_one);
    const QStringList expected{
        QString::fromUtf8(as_sent),
        QString::fromUtf8(chat_protocol::write_chat("c", "", "CW Room", "hi")),
        QString::fromUtf8(long_one)};
    QTRY_COMPARE_WITH_TIMEOUT(a->relayed().size(), 3, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(b->relayed().size(), 3, WAIT_MS);
    // b's own frame may come between a's two, but a's keep their order.
    for (const RawChatClient* client : {a.get(), b.get()}) {
        // Taking out b's frame, wherever it came, leaves a's two, which must be in the order sent.
        // removeOne() is false if b's frame is missing or altered.
        QStringList got = client->relayed();
        QVERIFY(got.removeOne(expected.at(2)));
        QCOMPARE(got, expected.mid(0, 2));
    }
}

void ServerProtocolTest::message_naming_another_room_moves_its_sender()
{
    auto server = start();
    auto a = join(*server);
    auto b = join(*server);
    QVERIFY(a && b);
    // b never sent join_room (as after a reconnection) but names its room.
    b->send(chat(DX40, "moved"));
    // b gets its own echo, so the move to the named room is made before the message is relayed.
    QTRY_COMPARE_WITH_TIMEOUT(b->relayed(), QStringList{chat(DX40, "moved")}, WAIT_MS);
    const QString apart = rooms_text({{0, 1}, {4, 1}});
    QTRY_VERIFY_WITH_TIMEOUT(a->last_rooms() == apart && b->last_rooms() == apart, WAIT_MS);
    a->send(chat("CW Room", "alone"));
    QTRY_COMPARE_WITH_TIMEOUT(a->relayed(), QStringList{chat("CW Room", "alone")}, WAIT_MS);
    b->send(chat(DX40, "still here"));
    // Waiting for this echo means the server has dealt with "still here" before a sends again.
    // Without it a stray copy could reach a after the list was checked.
    QTRY_COMPARE_WITH_TIMEOUT(b->relayed().size(), 2, WAIT_MS);
    // Anything relayed to a before its next echo would show up before it.
    a->send(chat("CW Room", "alone again"));
    // Compares the whole list, so it also shows that neither of b's messages came to a.
    QTRY_COMPARE_WITH_TIMEOUT(
        a->relayed(), QStringList({chat("CW Room", "alone"), chat("CW Room", "alone again")}),
        WAIT_MS);
}

void ServerProtocolTest::bad_frames_are_dropped_and_the_client_kept()
{
    auto server = start();
    auto a = join(*server);
    auto b = join(*server);
    QVERIFY(a && b);
    // Each frame up to the marker is wrong in one way. The server handles a client's frames in
    // order, so once b has the marker, the earlier ones have been dealt with.
    a->send("hello");
    a->send("[1, 2]");
    a->send(R"({"type":"join_room","room":"Nowhere"})");
    a->send(chat("CW Room", QString(51, 'm')));
    a->send(chat_protocol::write_cw(ID, "a", "CW Room", "x", 20));
    a->send(chat_protocol::write_cw(ID, "a", "CW Room", ".", 100));
    // The text is a valid chat; it is dropped only because it comes as a binary frame.
    a->send_binary(chat("CW Room", "binary"));
    a->send(chat("CW Room", "marker"));
    QTRY_COMPARE_WITH_TIMEOUT(b->relayed(), QStringList{chat("CW Room", "marker")}, WAIT_MS);
    QVERIFY(a->is_connected());
    // Still two in room 0: the join naming an unknown room moved nobody.
    QCOMPARE(b->last_rooms(), rooms_text({{0, 2}}));
}

void ServerProtocolTest::rate_limit_drops_the_excess()
{
    // Readings: a's and b's arrival, then a's 150 frames in frozen time; the
    // 151st frame comes after the jump, with a full bucket again.
    SteppingClock clock(2 + 150);
    ChatServer::Options options;
    options.rate_per_second = 100;
    options.burst = 100;
    // The server reads the clock declared above it, which is destroyed after it because locals go
    // in reverse order.
    auto server = start(options, &clock);
    auto a = join(*server);
    QVERIFY(a);
    auto b = join(*server);
    QVERIFY(b);
    // At time 0 nothing refills, so the burst of 100 lets through messages 0 to 99 and the other
    // 50 are dropped.
    for (int i = 0; i < 150; ++i)
        a->send(chat("CW Room", QString::number(i)));
    a->send(chat("CW Room", "after"));
    // 100 from the burst and one after the jump. The clients joined one after the other, so the
    // two arrival readings are already used up.
    QTRY_COMPARE_WITH_TIMEOUT(b->relayed().size(), 101, WAIT_MS);
    // The frames kept are the first hundred in order, with no gap among them.
    QCOMPARE(b->relayed().at(99), QString::fromUtf8(chat("CW Room", "99")));
    QCOMPARE(b->relayed().last(), QString::fromUtf8(chat("CW Room", "after")));
}

void ServerProtocolTest::connections_over_the_limit_are_refused()
{
    ChatServer::Options options;
    options.max_connections = 2;
    auto server = start(options);
    auto a = join(*server);
    auto b = join(*server);
    QVERIFY(a && b);
    // Opened by hand because join() would wait for counts that a refused client is not sent.
    RawChatClient c(certificate_.ca_file());
    c.open(server->port());
    QTRY_VERIFY_WITH_TIMEOUT(c.was_disconnected(), WAIT_MS);
    // WebSocket's code for a policy violation. The refusal thus comes as a proper close after the
    // handshake, not as a failed connection.
    QCOMPARE(c.close_code(), 1008);
    QVERIFY(c.received().isEmpty());
    QVERIFY(a->is_connected() && b->is_connected());
    QCOMPARE(server->client_count(), 2);

    // A place that comes free can be taken.
    b.reset();
    // The server has to notice the departure first, or d might arrive while both places still
    // count as taken.
    QTRY_COMPARE_WITH_TIMEOUT(server->client_count(), 1, WAIT_MS);
    auto d = join(*server);
    QVERIFY(d);
    QCOMPARE(d->received().first(), rooms_text({{0, 2}}));
}

void ServerProtocolTest::over_size_frame_closes_only_that_client()
{
    auto server = start();
    auto a = join(*server);
    auto b = join(*server);
    QVERIFY(a && b);
    // The content is a valid join to the room a is already in, so only the size can be the cause
    // of the close.
    a->send(R"({"type":"join_room","room":"CW Room"})" + QByteArray(64 * 1024, ' '));
    QTRY_VERIFY_WITH_TIMEOUT(a->was_disconnected(), WAIT_MS);
    // WebSocket's code for a message too big. Unlike the malformed frames above, which are just
    // dropped, this one ends the connection.
    QCOMPARE(a->close_code(), 1009);
    QTRY_COMPARE_WITH_TIMEOUT(b->last_rooms(), rooms_text({{0, 1}}), WAIT_MS);
    QVERIFY(b->is_connected());
}

void ServerProtocolTest::silent_client_is_dropped_and_one_that_answers_pings_kept()
{
    ChatServer::Options options;
    // Some six pings fall within one idle limit, so a single late pong doesn't cost a its place.
    options.ping_interval_ms = 100;
    options.idle_limit_ms = 600;
    auto server = start(options);
    // a sends nothing of its own either: only its pongs keep it.
    auto a = join(*server);
    QVERIFY(a);
    MuteClient mute(certificate_.ca_file(), server->port());
    QTRY_VERIFY_WITH_TIMEOUT(mute.upgraded(), WAIT_MS);
    // a must first see two members. Otherwise the count of 1 awaited next could be the one from
    // before mute was taken in.
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 2}}), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(server->client_count(), 1, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 1}}), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!mute.connected(), WAIT_MS);
    // Many idle limits later a is still there.
    QTest::qWait(3 * options.idle_limit_ms);
    QVERIFY(a->is_connected());
    QCOMPARE(server->client_count(), 1);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included after it
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(ServerProtocolTest)
#include "server_protocol_test.moc"
