// SPDX-License-Identifier: GPL-3.0-or-later
// The companion server's defences, in-process on loopback: connections
// counted per address from the moment they are accepted, handshakes that
// must finish in time and cannot crowd out real clients, half-closed
// connections, and a client that stops reading. 127.0.0.2 and 127.0.0.3 are
// other hosts as far as the server can tell.
#include "chat/chat_protocol.h"
#include "chat_server.h"
#include "connection_gate.h"
#include "raw_chat_client.h"
#include "support/manual_clock.h"
#include "test_certificate.h"
#include "wire_chat_client.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// Runs a ChatServer inside the test program and drives it with clients that can stop at any stage
// of connecting: TCP, TLS or a finished upgrade. start() gives a server on a free port, wire() a
// client still to be connected, and join() one that already holds its first room counts. The tests
// then compare what a client sees, its messages and whether it was closed, with the server's own
// counters for addresses, handshakes and clients. The two sides do not change at the same moment,
// so most states are awaited with QTRY macros, which keep the event loop running meanwhile.
constexpr int WAIT_MS = 20000;
const QHostAddress HOST_1(QStringLiteral("127.0.0.1"));
const QHostAddress HOST_2(QStringLiteral("127.0.0.2"));
const QHostAddress HOST_3(QStringLiteral("127.0.0.3"));
// One fixed value, so that a chat message can be built twice and compared as text.
const QString ID = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");

// The room counts a client should receive when the first room holds in_cw_room people and the
// others none. The whole text is compared, so a person counted in another room fails the test as
// well. The list takes its length from room_names(), which must not be empty because entry 0 is
// written.
QString rooms_text(int in_cw_room)
{
    QList<int> counts(chat_protocol::room_names().size(), 0);
    counts[0] = in_cw_room;
    return QString::fromUtf8(chat_protocol::write_rooms(counts, true));
}

// How far the first connections from one address get before the test goes on.
enum class Stage { Tcp, Tls, Client };

// The first bytes of a TLS ClientHello: a record header that announces 200
// bytes, which the server waits for.
const QByteArray CLIENT_HELLO_START = QByteArray::fromHex("16030100c8010000c40303");

} // namespace

// Lets a table column hold a Stage. The macro specialises a Qt template and so has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Stage)

class ServerLimitsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void address_key_data();
    void address_key();
    void per_address_limit_counts_from_accept_data();
    void per_address_limit_counts_from_accept();
    void refusals_are_logged_once_per_address_per_minute();
    void unfinished_handshakes_are_closed_data();
    void unfinished_handshakes_are_closed();
    void over_long_upgrade_request_is_closed_at_once();
    void handshakes_cannot_shut_out_clients();
    void half_closed_connections_give_their_place_back_data();
    void half_closed_connections_give_their_place_back();
    void client_that_never_reads_is_dropped();

  private:
    std::unique_ptr<ChatServer> start(ChatServer::Options options, const Clock* clock = nullptr);
    std::unique_ptr<WireChatClient> wire() const;
    // A whole client from `from`, holding its first counts, or nullptr.
    std::unique_ptr<WireChatClient> join(const ChatServer& server, const QHostAddress& from);

    // Made once in initTestCase() and shared by the tests: the server gets its certificate and key
    // files, the clients its CA file.
    TestCertificate certificate_;
};

// If this fails, Qt Test runs none of the test functions, which could not start a server without
// the certificate.
void ServerLimitsTest::initTestCase()
{
    QString error;
    QVERIFY2(certificate_.make(&error), qPrintable(error));
}

// Overwrites the port, certificate and key in its own copy of the options and leaves the other
// limits as the test set them. When listening fails it warns and still returns the server, so the
// test fails later, at its first connection.
std::unique_ptr<ChatServer> ServerLimitsTest::start(ChatServer::Options options, const Clock* clock)
{
    // The system picks a free port, which the tests read back with port(), so that runs side by
    // side do not collide.
    options.port = 0;
    options.cert_file = certificate_.cert_file();
    options.key_file = certificate_.key_file();
    auto server = std::make_unique<ChatServer>(options, clock);
    QString error;
    if (!server->listen(&error))
        qWarning("server: %s", qPrintable(error));
    return server;
}

std::unique_ptr<WireChatClient> ServerLimitsTest::wire() const
{
    return std::make_unique<WireChatClient>(certificate_.ca_file());
}

// The wait ends on the first message or on a close, whichever comes first, so received() is looked
// at once more: a client refused by the server ends the wait with nothing received and gives
// nullptr.
std::unique_ptr<WireChatClient> ServerLimitsTest::join(const ChatServer& server,
                                                       const QHostAddress& from)
{
    auto client = wire();
    WireChatClient* c = client.get();
    if (!c->open(from, server.port()) ||
        !QTest::qWaitFor([c] { return !c->received().isEmpty() || c->was_closed(); }, WAIT_MS) ||
        c->received().isEmpty())
        return nullptr;
    return client;
}

void ServerLimitsTest::address_key_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("two IPv4 hosts") << "192.0.2.1"
                                    << "192.0.2.2" << false;
    // A socket that listens on IPv6 and IPv4 at once can report an IPv4 peer in the mapped form.
    // Both forms must share one count.
    QTest::newRow("IPv4 and the same mapped into IPv6") << "192.0.2.1"
                                                        << "::ffff:192.0.2.1" << true;
    // The first four groups, 2001:db8:1:2, are the same and the other 64 bits are ignored. A host
    // can choose many addresses within its /64, and counting each by itself would give it as many
    // shares.
    QTest::newRow("IPv6 hosts in one /64") << "2001:db8:1:2::1"
                                           << "2001:db8:1:2:ffff:1:2:3" << true;
    QTest::newRow("IPv6 hosts in two /64s") << "2001:db8:1:2::1"
                                            << "2001:db8:1:3::1" << false;
    QTest::newRow("IPv6 loopback and IPv4 loopback") << "::1"
                                                     << "127.0.0.1" << false;
}

void ServerLimitsTest::address_key()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const QHostAddress key_a = ConnectionGate::address_key(QHostAddress(a));
    const QHostAddress key_b = ConnectionGate::address_key(QHostAddress(b));
    // Two null keys would compare equal and let the rows that expect the same key pass for
    // nothing.
    QVERIFY(!key_a.isNull() && !key_b.isNull());
    QCOMPARE(key_a == key_b, same);
}

void ServerLimitsTest::per_address_limit_counts_from_accept_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::newRow("16 clients") << Stage::Client;
    QTest::newRow("16 TCP connections that never start TLS") << Stage::Tcp;
    QTest::newRow("16 TLS connections that never upgrade") << Stage::Tls;
}

// Sixteen connections from 127.0.0.1, at whatever stage, fill its place: the
// 17th is closed at once, before TLS, and the first 16 go on as before.
void ServerLimitsTest::per_address_limit_counts_from_accept()
{
    QFETCH(Stage, stage);
    ChatServer::Options options;
    options.max_per_ip = 16;
    options.handshake_timeout_ms = 120000; // the idle ones stay for the test
    auto server = start(options);
    std::vector<std::unique_ptr<WireChatClient>> first;
    for (int i = 0; i < 16; ++i) {
        if (stage == Stage::Client) {
            first.push_back(join(*server, HOST_1));
            QVERIFY(first.back());
            continue;
        }
        first.push_back(wire());
        QVERIFY(first.back()->connect_tcp(HOST_1, server->port()));
        if (stage == Stage::Tls)
            first.back()->start_tls();
    }
    // A connection can be complete on the client's side before the server has accepted it, so the
    // count is awaited before the 17th is tried.
    QTRY_COMPARE_WITH_TIMEOUT(server->connections_from(HOST_1), 16, WAIT_MS);
    if (stage == Stage::Tls)
        QTRY_VERIFY_WITH_TIMEOUT(first.back()->is_encrypted(), WAIT_MS);

    RawChatClient refused(certificate_.ca_file());
    refused.open(server->port()); // from 127.0.0.1 (localhost)
    QTRY_VERIFY_WITH_TIMEOUT(refused.was_disconnected(), WAIT_MS);
    // No room counts arrived, so the connection was closed without ever being served as a client.
    QVERIFY(refused.received().isEmpty());
    auto from_elsewhere = join(*server, HOST_2);
    QVERIFY(from_elsewhere);
    // Only finished clients are counted in the room: 16 of them and the newcomer make 17, while 16
    // unfinished connections leave the newcomer alone.
    const int clients = stage == Stage::Client ? 17 : 1;
    QCOMPARE(from_elsewhere->received().first(), rooms_text(clients));

    // The refused connection has left no trace in the count.
    QCOMPARE(server->connections_from(HOST_1), 16);
    for (const auto& c : first)
        QVERIFY(!c->was_closed());
    if (stage == Stage::Client) {
        first.front()->send_text(chat_protocol::write_chat(ID, "n", "CW Room", "still here"));
        const QString relayed =
            QString::fromUtf8(chat_protocol::write_chat(ID, "n", "CW Room", "still here"));
        // The sender is among these 16, so it has to get its own message back too.
        for (const auto& c : first)
            QTRY_VERIFY_WITH_TIMEOUT(c->received().contains(relayed), WAIT_MS);
    }

    // A place given back can be taken again.
    first.pop_back();
    QTRY_COMPARE_WITH_TIMEOUT(server->connections_from(HOST_1), 15, WAIT_MS);
    RawChatClient again(certificate_.ca_file());
    again.open(server->port());
    QTRY_VERIFY_WITH_TIMEOUT(!again.received().isEmpty(), WAIT_MS);
    QVERIFY(again.is_connected());
}

void ServerLimitsTest::refusals_are_logged_once_per_address_per_minute()
{
    // Declared before the server and so destroyed after it: the server was given a pointer to this
    // clock.
    ManualClock clock;
    ChatServer::Options options;
    options.max_per_ip = 1;
    auto server = start(options, &clock);
    QSignalSpy notices(server.get(), &ChatServer::notice);
    auto holder_1 = join(*server, HOST_1);
    auto holder_2 = join(*server, HOST_2);
    QVERIFY(holder_1 && holder_2);
    QCOMPARE(notices.size(), 0);

    // The holders fill the one place their address has, so a further connection has to be closed.
    // The result is true only if TCP connected and the close was then seen.
    const auto refuse = [&](const QHostAddress& from) {
        WireChatClient c(certificate_.ca_file());
        return c.connect_tcp(from, server->port()) &&
               QTest::qWaitFor([&c] { return c.was_closed(); }, WAIT_MS);
    };
    const auto logged_about = [&](const QHostAddress& address) {
        int lines = 0;
        for (const QList<QVariant>& notice : notices)
            lines += notice.first().toString().contains(address.toString()) ? 1 : 0;
        return lines;
    };
    for (int i = 0; i < 3; ++i)
        QVERIFY(refuse(HOST_1));
    QVERIFY(refuse(HOST_2));
    QVERIFY(refuse(HOST_2));
    QCOMPARE(logged_about(HOST_1), 1);
    QCOMPARE(logged_about(HOST_2), 1);
    // The refusal at 59.5 s is not logged and must not start the minute anew: the next one, at
    // 60.5 s, is only 1 s later and is logged because the minute runs from the last logged line.
    clock.advance(59.5);
    QVERIFY(refuse(HOST_1));
    QCOMPARE(logged_about(HOST_1), 1);
    clock.advance(1.0);
    QVERIFY(refuse(HOST_1));
    QCOMPARE(logged_about(HOST_1), 2);
    QCOMPARE(logged_about(HOST_2), 1);
    // Two lines about HOST_1 and one about HOST_2, and no notice of another kind.
    QCOMPARE(notices.size(), 3);
    QCOMPARE(server->client_count(), 2);
}

void ServerLimitsTest::unfinished_handshakes_are_closed_data()
{
    QTest::addColumn<bool>("tcp_only");         // no TLS from the client's side
    QTest::addColumn<QByteArray>("before_tls"); // sent a byte at a time
    QTest::addColumn<QByteArray>("after_tls");  // sent a line at a time
    QTest::newRow("TCP only, silent") << true << QByteArray() << QByteArray();
    // The record announces 200 bytes after its 5-byte header, and only 75 are sent in all, so it
    // never completes. At one byte every 50 ms they last 3.75 s, well past the 1.5 s allowed:
    // arriving data must not put the deadline off.
    QTest::newRow("TLS hello a byte at a time")
        << true << CLIENT_HELLO_START + QByteArray(64, 'x') << QByteArray();
    QTest::newRow("TLS done, silent") << false << QByteArray() << QByteArray();
    // The 200 padding lines take 10 s at one every 50 ms, so the request is still growing when the
    // time is over.
    QTest::newRow("upgrade whose headers never end")
        << false << QByteArray()
        << WireChatClient::upgrade_request(false) + QByteArray("X-Pad: 1\r\n").repeated(200);
}

// Each stage of an unfinished handshake is closed when the time from accept
// is over, not before, and gives its place back.
void ServerLimitsTest::unfinished_handshakes_are_closed()
{
    QFETCH(bool, tcp_only);
    QFETCH(QByteArray, before_tls);
    QFETCH(QByteArray, after_tls);
    ChatServer::Options options;
    options.handshake_timeout_ms = 1500;
    auto server = start(options);
    auto client = wire();
    QVERIFY(client->connect_tcp(HOST_2, server->port()));
    if (!tcp_only)
        client->start_tls();

    // One piece every 50 ms, as a slow or hostile client sends it.
    QByteArray pending = tcp_only ? before_tls : QByteArray();
    // Its handler uses the locals above by reference. Being declared after them, the timer is
    // destroyed first and cannot fire once they are gone.
    QTimer drip;
    connect(&drip, &QTimer::timeout, this, [&] {
        // The request is held back until TLS is up and is moved into pending once; clearing
        // after_tls keeps it from being sent again.
        if (!tcp_only && client->is_encrypted() && pending.isEmpty() && !after_tls.isEmpty()) {
            pending = after_tls;
            after_tls.clear();
        }
        if (pending.isEmpty())
            return;
        // A line is sent with its '\n'. Where none is left, indexOf gives -1 and the sum 0, and
        // qMax makes that one byte, so the rest still goes out.
        const qsizetype piece = tcp_only ? 1 : qMax<qsizetype>(1, pending.indexOf('\n') + 1);
        client->write_raw(pending.left(piece));
        pending.remove(0, piece);
    });
    drip.start(50);

    QTRY_COMPARE_WITH_TIMEOUT(server->handshake_count(), 1, WAIT_MS);
    QTest::qWait(500); // a third of the time allowed
    QVERIFY(!client->was_closed());
    QCOMPARE(server->connections_from(HOST_2), 1);
    QTRY_VERIFY_WITH_TIMEOUT(client->was_closed(), WAIT_MS);
    QVERIFY(!client->is_upgraded());
    // The client may see the close before the server has given the place back. Once the address
    // count is 0, the other two counters must be 0 as well.
    QTRY_COMPARE_WITH_TIMEOUT(server->connections_from(HOST_2), 0, WAIT_MS);
    QCOMPARE(server->handshake_count(), 0);
    QCOMPARE(server->client_count(), 0);
}

void ServerLimitsTest::over_long_upgrade_request_is_closed_at_once()
{
    ChatServer::Options options;
    // Far longer than WAIT_MS, so a close seen in this test cannot come from the deadline and has
    // to come from the length.
    options.handshake_timeout_ms = 120000;
    auto server = start(options);
    auto client = wire();
    QVERIFY(client->connect_tcp(HOST_2, server->port()));
    client->start_tls();
    QTRY_VERIFY_WITH_TIMEOUT(client->is_encrypted(), WAIT_MS);
    // 1000 lines of 25 bytes make 25,000 bytes of headers after the start of the request.
    client->write_raw(WireChatClient::upgrade_request(false) +
                      QByteArray("X-Pad: 0123456789abcdef\r\n").repeated(1000));
    QTRY_VERIFY_WITH_TIMEOUT(client->was_closed(), WAIT_MS);
    QVERIFY(!client->is_upgraded());
    QTRY_COMPARE_WITH_TIMEOUT(server->connections_from(HOST_2), 0, WAIT_MS);
}

// Connections that never finish their handshake hold handshake places only,
// never client places, and the newest arrival always gets a handshake place.
void ServerLimitsTest::handshakes_cannot_shut_out_clients()
{
    ChatServer::Options options;
    // Fewer than the idle connections below: if those took client places, neither a nor b could
    // join.
    options.max_connections = 2;
    options.max_handshakes = 4;
    options.handshake_timeout_ms = 120000;
    auto server = start(options);
    std::vector<std::unique_ptr<WireChatClient>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(wire());
        QVERIFY(idle.back()->connect_tcp(HOST_3, server->port()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server->connections_from(HOST_3), 4, WAIT_MS);
    QCOMPARE(server->handshake_count(), 4);
    // The count above is already 4 when just four connections have been accepted. Seeing the first
    // four closed shows that the other four have arrived too and that each pushed out the oldest
    // one waiting.
    for (int i = 0; i < 8; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(idle[static_cast<std::size_t>(i)]->was_closed(), i < 4, WAIT_MS);

    auto a = join(*server, HOST_2);
    QVERIFY(a);
    QCOMPARE(a->received().first(), rooms_text(1));
    auto b = join(*server, HOST_1);
    QVERIFY(b);
    QCOMPARE(b->received().first(), rooms_text(2));
    QCOMPARE(server->client_count(), 2);
    // a's arrival found the places full, and the oldest idle one made room;
    // b's found one free.
    QCOMPARE(server->handshake_count(), 3);
    QCOMPARE(server->connections_from(HOST_3), 3);
}

void ServerLimitsTest::half_closed_connections_give_their_place_back_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::newRow("before TLS") << Stage::Tcp;
    QTest::newRow("after TLS, before the upgrade") << Stage::Tls;
    QTest::newRow("a client") << Stage::Client;
}

void ServerLimitsTest::half_closed_connections_give_their_place_back()
{
    QFETCH(Stage, stage);
    ChatServer::Options options;
    // A place that was not given back would soon get later rounds refused: with two lost, the
    // third connection would find the address full.
    options.max_per_ip = 2;
    options.handshake_timeout_ms = 120000;
    auto server = start(options);
    // Connects from another address, so it takes none of HOST_2's places, and it sees the room
    // counts that the server sends to the others.
    auto watcher = join(*server, HOST_1);
    QVERIFY(watcher);
    // Many more than the address may hold at once, one after the other.
    for (int i = 0; i < 6; ++i) {
        std::unique_ptr<WireChatClient> c;
        if (stage == Stage::Client) {
            c = join(*server, HOST_2);
            QVERIFY(c);
            // Waits until the new client has been announced. Otherwise the count of 1 awaited at
            // the end of the round could be the old one, from before it joined.
            QTRY_COMPARE_WITH_TIMEOUT(watcher->received().last(), rooms_text(2), WAIT_MS);
        } else {
            c = wire();
            QVERIFY(c->connect_tcp(HOST_2, server->port()));
            if (stage == Stage::Tls) {
                c->start_tls();
                QTRY_VERIFY_WITH_TIMEOUT(c->is_encrypted(), WAIT_MS);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->connections_from(HOST_2), 1, WAIT_MS);
        c->half_close();
        QTRY_VERIFY_WITH_TIMEOUT(c->was_closed(), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(server->connections_from(HOST_2), 0, WAIT_MS);
        // Before the upgrade the connection was never counted in the room, so in those rows the
        // watcher's last count is 1 all along.
        QTRY_COMPARE_WITH_TIMEOUT(watcher->received().last(), rooms_text(1), WAIT_MS);
    }
    QCOMPARE(server->handshake_count(), 0);
    QCOMPARE(server->client_count(), 1);
}

// A client that takes nothing in is dropped once its backlog passes the
// bound; the others go on.
void ServerLimitsTest::client_that_never_reads_is_dropped()
{
    ChatServer::Options options;
    options.max_pending_bytes = 64 * 1024;
    // Rate and burst are set so high that the sender is not held back and the backlog limit is
    // what the test meets.
    options.rate_per_second = 1e9;
    options.burst = 1e9;
    auto server = start(options);
    auto sender = join(*server, HOST_1);
    auto reader = join(*server, HOST_2);
    auto sleeper = join(*server, HOST_3);
    QVERIFY(sender && reader && sleeper);
    QTRY_COMPARE_WITH_TIMEOUT(reader->received().last(), rooms_text(3), WAIT_MS);
    // The system's socket buffers still take in data for a while, so the server's backlog for this
    // client starts to grow only when they are full.
    sleeper->stop_reading();

    // Opcode 0x1 is a text frame, and WebSocket requires frames from a client to be masked. The
    // same bytes are sent again and again, so the frame is built once.
    const QByteArray frame =
        WireChatClient::masked_frame(0x1, chat_protocol::write_chat(ID, QString(32, QChar(0x263A)),
                                                                    "CW Room", QString(50, 'm')));
    int sent = 0;
    // Ends as soon as one client is gone. The bound of 5000 rounds, 100,000 messages, keeps the
    // test from running for ever if nobody is dropped.
    for (int round = 0; round < 5000 && server->client_count() == 3; ++round) {
        sender->write_raw(frame.repeated(20));
        sent += 20;
        // Runs the event loop, so that data moves and the reader can take its share; without it
        // the reader's backlog could grow as well.
        QTest::qWait(5);
    }
    // Still 3 if the rounds ran out. As the reader and the sender are found open below, the one
    // that went is the sleeper.
    QCOMPARE(server->client_count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(reader->received().last(), rooms_text(2), WAIT_MS);
    QVERIFY(!reader->was_closed() && !sender->was_closed());
    // For information only: the number depends on the size of the system's socket buffers, so it
    // is not compared.
    qInfo("dropped after %d messages", sent);
}

QTEST_GUILESS_MAIN(ServerLimitsTest)
#include "server_limits_test.moc"
