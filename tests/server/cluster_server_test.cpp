// SPDX-License-Identifier: GPL-3.0-or-later
// Chat server instances joined into one cluster, in one process through a
// memory link: what crosses to the other instance, how often each tells its
// counts, how the counts are summed and when a silent instance stops
// counting. The counts' wire form and their bookkeeping are tested as pure
// code; the NATS link itself in chat_cluster_test.
#include "chat/chat_protocol.h"
#include "chat_server.h"
#include "cluster_counts.h"
#include "instance_counts.h"
#include "memory_link.h"
#include "raw_chat_client.h"
#include "support/manual_clock.h"
#include "test_certificate.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr int WAIT_MS = 20000;
const QString ID = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");
const QString CW = QStringLiteral("CW Room");
const QString DX40 = QStringLiteral("DX Room \u2013 40 m");
// Taken from the protocol's own list, but the payloads in reads_instance_counts_data are written
// out for 20 rooms and must be changed along with that list.
const int ROOMS = static_cast<int>(chat_protocol::room_names().size());

// Rooms that are not named stay at 0. The index is not checked, so a room must lie in 0 to ROOMS -
// 1; if a room is named twice, the last count stands.
QList<int> counts_with(const QList<QPair<int, int>>& occupied)
{
    QList<int> counts(ROOMS, 0);
    for (const auto& [room, count] : occupied)
        counts[room] = count;
    return counts;
}

// Gives the whole message text, so comparing it with last_rooms() checks every room at once, the
// empty ones included.
QString rooms_text(const QList<QPair<int, int>>& occupied)
{
    return QString::fromUtf8(chat_protocol::write_rooms(counts_with(occupied), true));
}

// One step of a ClusterCounts script: an instance tells its counts, or time
// passes to `at` and the silent ones are dropped.
struct Step {
    QString instance; // empty: expire
    QList<int> counts;
    // On the same scale as the 6.0 timeout that sums_and_expires_instances gives to ClusterCounts.
    double at;
    bool changed; // what the call returns
    QList<int> sum_after;
};

} // namespace

// Makes Step known to Qt's meta-type system, so that a QList<Step> can be a column of test data
// and be fetched again.
Q_DECLARE_METATYPE(Step)

class ClusterServerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around every test function, and around each data row, so
    // no test sees the clients or counts of another.
    void init();
    void cleanup();

    void reads_instance_counts_data();
    void reads_instance_counts();
    void sums_and_expires_instances_data();
    void sums_and_expires_instances();
    void keeps_a_bounded_number_of_instances();

    void relays_once_to_every_member_data();
    void relays_once_to_every_member();
    void counts_are_summed_over_instances();
    void silent_instance_stops_counting_after_the_timeout();
    void counts_are_told_on_change_and_every_period();
    void stopped_instance_says_so_at_once();
    void frames_from_the_link_are_bounded();
    void instances_sharing_a_port_both_accept_and_relay();

  private:
    std::unique_ptr<ChatServer> start(ClusterLink* link);
    std::unique_ptr<RawChatClient> join(const ChatServer& server);

    TestCertificate certificate_;
    // The servers are handed bare pointers to the clock and the links. Members are destroyed in
    // reverse order, so the clock and links must stay declared before the servers.
    ManualClock clock_;
    std::unique_ptr<MemoryLink> link1_;
    std::unique_ptr<MemoryLink> link2_;
    std::unique_ptr<ChatServer> server1_;
    std::unique_ptr<ChatServer> server2_;
};

void ClusterServerTest::initTestCase()
{
    QString error;
    QVERIFY2(certificate_.make(&error), qPrintable(error));
}

// The links are joined before a server starts, because a server tells its counts on start and an
// unjoined link has no peer to pass them to. The clock goes back to the same time for each test
// and then moves only when a test moves it.
void ClusterServerTest::init()
{
    clock_.set(1000.0);
    link1_ = std::make_unique<MemoryLink>();
    link2_ = std::make_unique<MemoryLink>();
    MemoryLink::join(*link1_, *link2_);
    server1_ = start(link1_.get());
    server2_ = start(link2_.get());
}

// Servers go before the links they point to.
void ClusterServerTest::cleanup()
{
    server1_.reset();
    server2_.reset();
    link1_.reset();
    link2_.reset();
}

// A failed listen only warns and the server is still returned, so the failure shows up later, in
// the test that uses it.
std::unique_ptr<ChatServer> ClusterServerTest::start(ClusterLink* link)
{
    ChatServer::Options options;
    // The system picks a free port; join() asks the server which one it got.
    options.port = 0;
    options.cert_file = certificate_.cert_file();
    options.key_file = certificate_.key_file();
    options.rooms_delay_ms = 20;
    options.cluster_tick_ms = 10; // the manual clock decides; this only looks often
    auto server = std::make_unique<ChatServer>(options, &clock_, link);
    QString error;
    if (!server->listen(&error))
        qWarning("server: %s", qPrintable(error));
    return server;
}

// Waits for the first message from the server, so a returned client is known to be served. The
// result is null after WAIT_MS, and tests must check it before use. Waiting also runs the event
// loop, which the links' queued deliveries need.
std::unique_ptr<RawChatClient> ClusterServerTest::join(const ChatServer& server)
{
    auto client = std::make_unique<RawChatClient>(certificate_.ca_file());
    client->open(server.port());
    // The lambda takes a plain pointer, as a unique_ptr cannot be copied into it; the client
    // outlives the wait.
    RawChatClient* c = client.get();
    if (!QTest::qWaitFor([c] { return !c->received().isEmpty(); }, WAIT_MS))
        return nullptr;
    return client;
}

void ClusterServerTest::reads_instance_counts_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("counts");
    // Builds the JSON as text, because write() starts from a QList<int> and could not produce a
    // fraction or a quoted number.
    const auto counts = [](const QByteArray& list) {
        return R"({"instance":"a","counts":[)" + list + "]}";
    };
    // Each row puts its own counts in front of these 18: two make the full 20, while one or three
    // make the 19 and 21 that must be refused.
    const QByteArray zeros18 = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    const QList<int> none;
    QTest::newRow("as written") << InstanceCounts{"i-1", counts_with({{0, 3}, {19, 1}})}.write()
                                << true << counts_with({{0, 3}, {19, 1}});
    QTest::newRow("1,000,000 in a room")
        << counts("0,1000000," + zeros18) << true << counts_with({{1, 1000000}});
    QTest::newRow("not JSON") << QByteArray("counts") << false << none;
    QTest::newRow("an array") << QByteArray("[1,2]") << false << none;
    QTest::newRow("no instance") << QByteArray(R"({"counts":[]})") << false << none;
    // Written by write() with a full list of counts, so that the instance name alone can be the
    // reason for refusal.
    QTest::newRow("empty instance") << InstanceCounts{"", counts_with({})}.write() << false << none;
    QTest::newRow("65-character instance")
        << InstanceCounts{QString(65, 'i'), counts_with({})}.write() << false << none;
    QTest::newRow("instance a number")
        << QByteArray(R"({"instance":7,"counts":[]})") << false << none;
    QTest::newRow("19 counts") << counts("0," + zeros18) << false << none;
    QTest::newRow("21 counts") << counts("0,0,0," + zeros18) << false << none;
    QTest::newRow("negative count") << counts("-1,0," + zeros18) << false << none;
    QTest::newRow("fractional count") << counts("1.5,0," + zeros18) << false << none;
    QTest::newRow("count as text") << counts("\"1\",0," + zeros18) << false << none;
    QTest::newRow("count over 1,000,000") << counts("1000001,0," + zeros18) << false << none;
    QTest::newRow("counts an object")
        << QByteArray(R"({"instance":"a","counts":{}})") << false << none;
}

void ClusterServerTest::reads_instance_counts()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, valid);
    QFETCH(QList<int>, counts);
    const std::optional<InstanceCounts> read = InstanceCounts::read(payload);
    // Counts are compared only when the payload was accepted, so the empty list in the invalid
    // rows is just a filler.
    QCOMPARE(bool(read), valid);
    if (read)
        QCOMPARE(read->counts, counts);
}

void ClusterServerTest::sums_and_expires_instances_data()
{
    QTest::addColumn<QList<Step>>("steps");
    const QList<int> none(ROOMS, 0);
    const QList<int> a = counts_with({{0, 2}});
    const QList<int> b = counts_with({{0, 1}, {4, 3}});
    // Room 0 holds 2 + 1 = 3, and room 4 holds the 3 of b alone.
    const QList<int> ab = counts_with({{0, 3}, {4, 3}});

    QTest::newRow("two instances are summed")
        << QList<Step>{{"A", a, 0, true, a}, {"B", b, 0.5, true, ab}};
    QTest::newRow("news replaces an instance's counts")
        << QList<Step>{{"A", a, 0, true, a}, {"A", b, 1, true, b}, {"A", b, 2, false, b}};
    // The result tells whether the sum changed, not whether an instance was added: a newcomer with
    // all zeros gives false.
    QTest::newRow("an empty newcomer changes nothing")
        << QList<Step>{{"A", none, 0, false, none}, {"", {}, 1, false, none}};
    // A is heard at 0 and B at 3, so with a timeout of 6 A still counts at 5.999 and goes at 6,
    // while B still counts at 8.999 and goes at 9.
    QTest::newRow("dropped at exactly the timeout, not before")
        << QList<Step>{{"A", a, 0, true, a}, {"B", b, 3, true, ab},     {"", {}, 5.999, false, ab},
                       {"", {}, 6, true, b}, {"", {}, 8.999, false, b}, {"", {}, 9, true, none}};
    // The second news at 4 repeats the same counts and so returns false, yet it moves the end from
    // 6 to 10: A still counts at 9.9.
    QTest::newRow("news keeps an instance counted") << QList<Step>{{"A", a, 0, true, a},
                                                                   {"A", a, 4, false, a},
                                                                   {"", {}, 9.9, false, a},
                                                                   {"", {}, 10, true, none}};
    QTest::newRow("a dropped instance that speaks again counts again")
        << QList<Step>{{"A", a, 0, true, a}, {"", {}, 6, true, none}, {"A", a, 7, true, a}};
    // One count instead of ROOMS: the news is refused and the earlier counts of A stand.
    QTest::newRow("counts of the wrong size are not taken")
        << QList<Step>{{"A", a, 0, true, a}, {"A", QList<int>{5}, 1, false, a}};
}

void ClusterServerTest::sums_and_expires_instances()
{
    QFETCH(QList<Step>, steps);
    // One object serves all steps of a row, so each step builds on the state the earlier ones
    // left. The sum is checked after every step, and a failure names the step.
    ClusterCounts counts(ROOMS, 6.0);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step& step = steps.at(i);
        const bool changed = step.instance.isEmpty()
                                 ? counts.expire(step.at)
                                 : counts.update(step.instance, step.counts, step.at);
        QVERIFY2(changed == step.changed, qPrintable(QStringLiteral("step %1").arg(i)));
        QVERIFY2(counts.sum() == step.sum_after, qPrintable(QStringLiteral("step %1").arg(i)));
    }
}

void ClusterServerTest::keeps_a_bounded_number_of_instances()
{
    ClusterCounts counts(ROOMS, 6.0);
    const QList<int> one = counts_with({{0, 1}});
    // All are heard at time 0, so that the single expire(6) below drops them together.
    for (int i = 0; i < ClusterCounts::MAX_INSTANCES; ++i)
        QVERIFY(counts.update(QString::number(i), one, 0));
    // A refused newcomer must leave the sum as it was, at one client for each instance already
    // held.
    QVERIFY(!counts.update(QStringLiteral("one too many"), one, 0));
    QCOMPARE(counts.sum().at(0), ClusterCounts::MAX_INSTANCES);
    // Room is made again as the silent ones go.
    QVERIFY(counts.expire(6));
    QVERIFY(counts.update(QStringLiteral("one too many"), one, 6));
    // A sum of 1 shows that the old instances are all gone and only the new one is counted.
    QCOMPARE(counts.sum().at(0), 1);
}

void ClusterServerTest::relays_once_to_every_member_data()
{
    QTest::addColumn<bool>("from_first");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("relayed");
    const QByteArray cw = chat_protocol::write_cw(ID, "K1ABC", CW, "-", 25);
    const QByteArray chat = chat_protocol::write_chat(ID, "PY2XYZ", CW, "ol\u00e1 \U0001F600");
    QTest::newRow("cw from the first instance") << true << cw << cw;
    QTest::newRow("chat from the second instance") << false << chat << chat;
    // The input has a key "x" that write_cw is never given, so the expected text differs from what
    // was sent: the frame is written anew, not passed on as it came.
    QTest::newRow("compact cw crosses as the sender's instance writes it")
        << true
        << QByteArray(
               R"({"type":"cw","client_id":"c","nick":"a","room":"CW Room","symbol":".","wpm":60.0,"x":1})")
        << chat_protocol::write_cw("c", "a", CW, ".", 60);
}

void ClusterServerTest::relays_once_to_every_member()
{
    QFETCH(bool, from_first);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, relayed);
    std::unique_ptr<RawChatClient> a = join(*server1_);
    std::unique_ptr<RawChatClient> b = join(*server2_);
    // On the receiving side's server in the first row and the sender's in the second, so it covers
    // a frame from the link as well as one from a local client.
    std::unique_ptr<RawChatClient> elsewhere = join(*server2_);
    QVERIFY(a && b && elsewhere);
    elsewhere->send(chat_protocol::write_join_room(DX40));
    // The frames must wait for this. Until the move is done, the third client is still in the CW
    // room and would rightly get them. Seen from the first server, it also proves that counts
    // cross the link.
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 2}, {4, 1}}), WAIT_MS);
    RawChatClient& sender = from_first ? *a : *b;
    RawChatClient& receiver = from_first ? *b : *a;
    sender.send(frame);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.relayed().size(), 1, WAIT_MS);
    // The sender hears its own frame too.
    QTRY_COMPARE_WITH_TIMEOUT(sender.relayed().size(), 1, WAIT_MS);
    // A second frame behind the first shows that no late copy was on its way.
    sender.send(frame);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.relayed().size(), 2, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(sender.relayed().size(), 2, WAIT_MS);
    const QStringList expected{QString::fromUtf8(relayed), QString::fromUtf8(relayed)};
    QCOMPARE(receiver.relayed(), expected);
    QCOMPARE(sender.relayed(), expected);
    QVERIFY(elsewhere->relayed().isEmpty());
    // Only the sender's link may have published. If the other instance sent on what it received,
    // two joined instances would pass a frame back and forth without end.
    MemoryLink& sender_link = from_first ? *link1_ : *link2_;
    QCOMPARE(sender_link.relays, (QByteArrayList{relayed, relayed}));
    QVERIFY((from_first ? link2_ : link1_)->relays.isEmpty());
}

void ClusterServerTest::counts_are_summed_over_instances()
{
    std::unique_ptr<RawChatClient> a = join(*server1_);
    std::unique_ptr<RawChatClient> b = join(*server2_);
    QVERIFY(a && b);
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 2}}), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(b->last_rooms(), rooms_text({{0, 2}}), WAIT_MS);
    // A move by a message naming another room, as a client that came over
    // from a lost instance makes it.
    b->send(chat_protocol::write_cw(ID, "b", DX40, ".", 20));
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 1}, {4, 1}}), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(b->last_rooms(), rooms_text({{0, 1}, {4, 1}}), WAIT_MS);
    // Destroying the client closes its connection, so its room must empty in the sum that the
    // other instance shows.
    b.reset();
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 1}}), WAIT_MS);
}

void ClusterServerTest::silent_instance_stops_counting_after_the_timeout()
{
    std::unique_ptr<RawChatClient> a = join(*server1_);
    std::unique_ptr<RawChatClient> b = join(*server2_);
    QVERIFY(a && b);
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 2}}), WAIT_MS);
    // The clock has stood still since init(), so this is exactly when the second server's last
    // counts arrived.
    const double heard_at = clock_.now();
    // Cut before the clock moves: otherwise the second server's regular telling would get through
    // and renew its time.
    link2_->cut();
    clock_.set(heard_at + 5.9);
    QTest::qWait(100); // ten looks at the clock
    QCOMPARE(a->last_rooms(), rooms_text({{0, 2}}));
    // Exactly the timeout, which is already enough to be dropped. The first server's own client
    // remains, hence 1 in room 0.
    clock_.set(heard_at + 6.0);
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 1}}), WAIT_MS);
}

void ClusterServerTest::counts_are_told_on_change_and_every_period()
{
    // Told once on start.
    QCOMPARE(link1_->counts.size(), 1);
    // Nobody has joined yet, so the first telling is all zeros.
    QCOMPARE(InstanceCounts::read(link1_->counts.last())->counts, counts_with({}));
    // Just short of the 2 s period. The 50 ms wait gives the 10 ms tick several chances to tell
    // too early; the further 0.1 then completes the period.
    clock_.advance(1.9);
    QTest::qWait(50);
    QCOMPARE(link1_->counts.size(), 1);
    clock_.advance(0.1);
    QTRY_COMPARE_WITH_TIMEOUT(link1_->counts.size(), 2, WAIT_MS);
    // A change is told within the rooms delay, whatever the clock says.
    std::unique_ptr<RawChatClient> a = join(*server1_);
    QVERIFY(a);
    // The clock has not moved since the second telling, so only the new client can have caused the
    // third.
    QTRY_COMPARE_WITH_TIMEOUT(link1_->counts.size(), 3, WAIT_MS);
    const std::optional<InstanceCounts> told = InstanceCounts::read(link1_->counts.last());
    QVERIFY(told);
    QCOMPARE(told->counts, counts_with({{0, 1}}));
    // Two instances need different names: under one name, each one's news would replace the
    // other's counts instead of adding to them.
    QCOMPARE(InstanceCounts::read(link2_->counts.last())->instance == told->instance, false);
}

void ClusterServerTest::stopped_instance_says_so_at_once()
{
    std::unique_ptr<RawChatClient> a = join(*server1_);
    std::unique_ptr<RawChatClient> b = join(*server2_);
    QVERIFY(a && b);
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 2}}), WAIT_MS);
    // The clock is not moved, so the timeout cannot be what takes the second server's client out
    // of the sum.
    server2_->close();
    QTRY_COMPARE_WITH_TIMEOUT(a->last_rooms(), rooms_text({{0, 1}}), WAIT_MS);
}

void ClusterServerTest::frames_from_the_link_are_bounded()
{
    std::unique_ptr<RawChatClient> a = join(*server1_);
    QVERIFY(a);
    const QByteArray fine = chat_protocol::write_chat(ID, "n", CW, "fine");
    // One byte more than 64 KiB. The signals are emitted by hand here, as if another instance had
    // published these frames.
    emit link1_->relay_received(0, QByteArray(64 * 1024 + 1, ' '));
    emit link1_->relay_received(0, QByteArray());
    // Rooms count from 0, so ROOMS is the first index past the end.
    emit link1_->relay_received(ROOMS, fine);
    emit link1_->relay_received(-1, fine);
    emit link1_->relay_received(4, fine); // a room with nobody here
    // The good frame goes last on purpose: an earlier one wrongly let through would be in the list
    // ahead of it, and the exact comparison would fail.
    emit link1_->relay_received(0, fine);
    QTRY_COMPARE_WITH_TIMEOUT(a->relayed(), QStringList{QString::fromUtf8(fine)}, WAIT_MS);
    // Nothing from the link goes back out to it.
    QVERIFY(link1_->relays.isEmpty());
}

// Two instances listening on one port: the kernel spreads the connections,
// so clients are opened until each instance holds some (the chance that 64
// all land on one is 2^-63), and what a client of one sends reaches the
// clients of the other through the link. A port taken without sharing stays
// refused to a third.
void ClusterServerTest::instances_sharing_a_port_both_accept_and_relay()
{
    // Declared before the servers, which point to them, so that they are destroyed after them.
    MemoryLink link_a;
    MemoryLink link_b;
    MemoryLink::join(link_a, link_b);
    ChatServer::Options options;
    options.cert_file = certificate_.cert_file();
    options.key_file = certificate_.key_file();
    options.reuse_port = true;
    // All clients come from the same loopback address, so the limit per address must allow for the
    // loop's 64.
    options.max_per_ip = 64;
    options.port = 0;
    ChatServer a(options, &clock_, &link_a);
    QString error;
    QVERIFY2(a.listen(&error), qPrintable(error));
    // The first server got its port from the system; the second must ask for that very one.
    options.port = a.port();
    ChatServer b(options, &clock_, &link_b);
    QVERIFY2(b.listen(&error), qPrintable(error));
    QCOMPARE(b.port(), a.port());

    std::vector<std::unique_ptr<RawChatClient>> clients;
    // Ends as soon as both servers hold a client, so usually after a few. Counts are looked at
    // only after the newest client has had its first message.
    while (clients.size() < 64 && (a.client_count() == 0 || b.client_count() == 0)) {
        auto client = std::make_unique<RawChatClient>(certificate_.ca_file());
        client->open(a.port());
        RawChatClient* c = client.get();
        QVERIFY(QTest::qWaitFor([c] { return !c->received().isEmpty(); }, WAIT_MS));
        clients.push_back(std::move(client));
    }
    QVERIFY(a.client_count() > 0 && b.client_count() > 0);
    // Each client is held by exactly one of the two servers.
    QCOMPARE(a.client_count() + b.client_count(), static_cast<int>(clients.size()));

    // Every client sends once; every client hears every one.
    for (std::size_t i = 0; i < clients.size(); ++i)
        clients[i]->send(chat_protocol::write_chat(ID, "n", CW, QString::number(i)));
    // A client hears itself as well, so with 3 clients each must end up with 3 messages.
    for (const auto& client : clients)
        QTRY_COMPARE_WITH_TIMEOUT(client->relayed().size(), static_cast<int>(clients.size()),
                                  WAIT_MS);

    // Copied after the port was filled in, so this server asks for the port the other two are
    // still using.
    ChatServer::Options alone = options;
    alone.reuse_port = false;
    ChatServer c(alone, &clock_);
    QVERIFY(!c.listen(&error));
}

// Starts a QCoreApplication, which gives sockets and timers their event loop without needing a
// display.
QTEST_GUILESS_MAIN(ClusterServerTest)
#include "cluster_server_test.moc"
