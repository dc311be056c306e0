// SPDX-License-Identifier: GPL-3.0-or-later
// Two chat server instances (the real program) joined through a three-node
// NATS cluster on loopback, with clients on each: what crosses, the summed
// counts, and what happens when a NATS node or an instance is killed. How
// long the recoveries took is printed; the benchmark gives the figures.
#include "chat/chat_connection.h"
#include "chat/chat_protocol.h"
#include "local_chat_cluster.h"
#include "raw_chat_client.h"
#include "test_certificate.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int WAIT_MS = 20000;
const QString ID_A = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");
const QString ID_B = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString CW = QStringLiteral("CW Room");
const QString DX40 = QStringLiteral("DX Room \u2013 40 m");

QString rooms_text(const QList<QPair<int, int>>& occupied)
{
    QList<int> counts(chat_protocol::room_names().size(), 0);
    for (const auto& [room, count] : occupied)
        counts[room] = count;
    return QString::fromUtf8(chat_protocol::write_rooms(counts, true));
}

} // namespace

class ChatClusterTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void crosses_both_ways_with_the_exact_bytes_data();
    void crosses_both_ways_with_the_exact_bytes();
    void room_move_is_seen_on_both_instances();
    void instances_sharing_a_port_relay_through_nats();
    // These two kill parts of the cluster: they come last.
    void relaying_goes_on_when_a_nats_node_is_lost();
    void clients_of_a_lost_instance_come_back_through_the_other();

  private:
    // Connected to the instance and holding the cluster's counts with `expected`.
    std::unique_ptr<RawChatClient> join(int instance);
    bool both_see(RawChatClient& a, RawChatClient& b, const QString& rooms);

    TestCertificate certificate_;
    std::unique_ptr<LocalChatCluster> cluster_;
};

void ChatClusterTest::initTestCase()
{
    QString error;
    QVERIFY2(certificate_.make(&error), qPrintable(error));
    LocalChatCluster::Options options;
    options.server_program = QStringLiteral(CHAT_SERVER);
    options.cert_file = certificate_.cert_file();
    options.key_file = certificate_.key_file();
    cluster_ = std::make_unique<LocalChatCluster>(options);
    QVERIFY2(cluster_->start(&error), qPrintable(error));
}

void ChatClusterTest::cleanupTestCase()
{
    cluster_.reset();
}

std::unique_ptr<RawChatClient> ChatClusterTest::join(int instance)
{
    auto client = std::make_unique<RawChatClient>(certificate_.ca_file());
    client->open(cluster_->instance_port(instance));
    RawChatClient* c = client.get();
    if (!QTest::qWaitFor([c] { return !c->received().isEmpty(); }, WAIT_MS))
        return nullptr;
    return client;
}

bool ChatClusterTest::both_see(RawChatClient& a, RawChatClient& b, const QString& rooms)
{
    return QTest::qWaitFor([&] { return a.last_rooms() == rooms && b.last_rooms() == rooms; },
                           WAIT_MS);
}

void ChatClusterTest::crosses_both_ways_with_the_exact_bytes_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QByteArray>("frame");
    const QByteArray cw = chat_protocol::write_cw(ID_A, "K1ABC", CW, "-", 25);
    const QByteArray chat = chat_protocol::write_chat(ID_B, "PY2XYZ", CW, "ol\u00e1 \U0001F600 73");
    QTest::newRow("cw from the first instance to the second") << 0 << cw;
    QTest::newRow("cw from the second instance to the first") << 1 << cw;
    QTest::newRow("chat from the first instance to the second") << 0 << chat;
    QTest::newRow("chat from the second instance to the first") << 1 << chat;
}

void ChatClusterTest::crosses_both_ways_with_the_exact_bytes()
{
    QFETCH(int, from);
    QFETCH(QByteArray, frame);
    std::unique_ptr<RawChatClient> one = join(0);
    std::unique_ptr<RawChatClient> two = join(1);
    QVERIFY(one && two);
    QVERIFY2(both_see(*one, *two, rooms_text({{0, 2}})),
             qPrintable(one->last_rooms() + '\n' + two->last_rooms()));
    RawChatClient& sender = from == 0 ? *one : *two;
    RawChatClient& receiver = from == 0 ? *two : *one;
    sender.send(frame);
    sender.send(frame);
    const QStringList expected{QString::fromUtf8(frame), QString::fromUtf8(frame)};
    QTRY_COMPARE_WITH_TIMEOUT(receiver.relayed(), expected, WAIT_MS);
    // The sender's copies come from its own instance, once each.
    QTRY_COMPARE_WITH_TIMEOUT(sender.relayed(), expected, WAIT_MS);
}

void ChatClusterTest::room_move_is_seen_on_both_instances()
{
    std::unique_ptr<RawChatClient> one = join(0);
    std::unique_ptr<RawChatClient> two = join(1);
    QVERIFY(one && two);
    QVERIFY(both_see(*one, *two, rooms_text({{0, 2}})));
    two->send(chat_protocol::write_join_room(DX40));
    QVERIFY2(both_see(*one, *two, rooms_text({{0, 1}, {4, 1}})),
             qPrintable(one->last_rooms() + '\n' + two->last_rooms()));
    // Now in different rooms, nothing crosses between them.
    one->send(chat_protocol::write_cw(ID_A, "a", CW, ".", 20));
    two->send(chat_protocol::write_chat(ID_B, "b", DX40, "in DX"));
    QTRY_COMPARE_WITH_TIMEOUT(one->relayed().size(), 1, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(two->relayed().size(), 1, WAIT_MS);
    QTest::qWait(300);
    QCOMPARE(one->relayed().size(), 1);
    QCOMPARE(two->relayed().size(), 1);
}

// Two instances of the program on one port (--reuse-port) and one NATS
// node: every client hears every other, wherever the kernel placed it; once
// the second instance is killed, its clients are cut off and the first's
// stay, which shows that both had accepted some (the chance that 24 all went
// to one is 2^-23).
void ChatClusterTest::instances_sharing_a_port_relay_through_nats()
{
    LocalChatCluster::Options options;
    options.server_program = QStringLiteral(CHAT_SERVER);
    options.cert_file = certificate_.cert_file();
    options.key_file = certificate_.key_file();
    options.nodes = 1;
    options.shared_port = true;
    options.server_arguments = QStringList{"--max-per-ip", "64"};
    LocalChatCluster shared(options);
    QString error;
    QVERIFY2(shared.start(&error), qPrintable(error));
    QCOMPARE(shared.instance_port(1), shared.instance_port(0));

    constexpr int CLIENTS = 24;
    std::vector<std::unique_ptr<RawChatClient>> clients;
    for (int i = 0; i < CLIENTS; ++i) {
        auto client = std::make_unique<RawChatClient>(certificate_.ca_file());
        client->open(shared.instance_port(0));
        RawChatClient* c = client.get();
        QVERIFY(QTest::qWaitFor([c] { return !c->received().isEmpty(); }, WAIT_MS));
        clients.push_back(std::move(client));
    }
    for (int i = 0; i < CLIENTS; ++i)
        clients[static_cast<std::size_t>(i)]->send(
            chat_protocol::write_chat(ID_A, "n", CW, QString::number(i)));
    for (const auto& client : clients)
        QTRY_COMPARE_WITH_TIMEOUT(client->relayed().size(), CLIENTS, WAIT_MS);

    shared.kill_instance(1);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(clients.begin(), clients.end(),
                                         [](const auto& c) { return c->was_disconnected(); }),
                             WAIT_MS);
    QTest::qWait(500);
    const auto cut = std::count_if(clients.begin(), clients.end(),
                                   [](const auto& c) { return c->was_disconnected(); });
    QVERIFY2(cut < CLIENTS, "every client was on the killed instance");
    qInfo("%lld of %d clients were on the second instance", static_cast<long long>(cut), CLIENTS);
}

void ChatClusterTest::relaying_goes_on_when_a_nats_node_is_lost()
{
    std::unique_ptr<RawChatClient> one = join(0);
    std::unique_ptr<RawChatClient> two = join(1);
    QVERIFY(one && two);
    QVERIFY(both_see(*one, *two, rooms_text({{0, 2}})));
    const int node = cluster_->node_of(0);
    QVERIFY2(node >= 0, qPrintable(cluster_->instance_output(0)));
    QElapsedTimer since_kill;
    cluster_->kill_node(node);
    since_kill.start();
    // A symbol every 50 ms both ways until one crosses each way.
    int sent = 0;
    const bool crossed = QTest::qWaitFor(
        [&] {
            if (since_kill.elapsed() >= sent * 50) {
                one->send(chat_protocol::write_cw(ID_A, "a", CW, ".", 20));
                two->send(chat_protocol::write_cw(ID_B, "b", CW, "-", 20));
                ++sent;
            }
            const auto from = [](const RawChatClient& c, const char* nick) {
                return c.relayed().filter(QStringLiteral("\"nick\": \"%1\"").arg(nick)).size();
            };
            return from(*two, "a") > 0 && from(*one, "b") > 0;
        },
        WAIT_MS);
    QVERIFY2(crossed, qPrintable(cluster_->instance_output(0)));
    qInfo("node %d killed: messages cross both ways again after %lld ms", node,
          since_kill.elapsed());
    QTRY_VERIFY_WITH_TIMEOUT(cluster_->node_of(0) >= 0 && cluster_->node_of(0) != node, WAIT_MS);
}

void ChatClusterTest::clients_of_a_lost_instance_come_back_through_the_other()
{
    // A real client, with both instances in its address list and the real 2 s wait.
    ChatConnection::Options options;
    options.urls = {QUrl(QStringLiteral("wss://localhost:%1/").arg(cluster_->instance_port(0))),
                    QUrl(QStringLiteral("wss://localhost:%1/").arg(cluster_->instance_port(1)))};
    options.ca_file = certificate_.ca_file();
    options.client_id = ID_A;
    ChatConnection connection(options);
    int online = 0;
    connect(&connection, &ChatTransport::status_changed, this,
            [&online](const QString& key) { online += key == QLatin1String("online"); });
    connection.start();
    std::unique_ptr<RawChatClient> two = join(1);
    QVERIFY(two);
    QTRY_COMPARE_WITH_TIMEOUT(online, 1, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(two->last_rooms(), rooms_text({{0, 2}}), WAIT_MS);

    QElapsedTimer since_kill;
    cluster_->kill_instance(0);
    since_kill.start();
    QTRY_COMPARE_WITH_TIMEOUT(online, 2, WAIT_MS);
    const qint64 back_after = since_kill.elapsed();
    // Its messages reach the other client again, and name the room it is in.
    connection.send_json(chat_protocol::write_chat(ID_A, "a", CW, "back"));
    QTRY_VERIFY_WITH_TIMEOUT(!two->relayed().filter("back").isEmpty(), WAIT_MS);
    // The lost instance last spoke at most 2 s before it was killed: past 6 s
    // from then it no longer counts, and the one client that came over is
    // counted once.
    QTest::qWait(static_cast<int>(std::max<qint64>(0, 6500 - since_kill.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(two->last_rooms(), rooms_text({{0, 2}}), WAIT_MS);
    qInfo("instance killed: its client online on the other after %lld ms, counts right "
          "%lld ms after the kill",
          back_after, since_kill.elapsed());
}

QTEST_GUILESS_MAIN(ChatClusterTest)
#include "chat_cluster_test.moc"
