// SPDX-License-Identifier: GPL-3.0-or-later
// One table of cases run against both chat transports: the real connection
// on its network thread, talking TLS to a bare peer on loopback, and the fake
// the chat tab's tests use. Each case is a run of steps (the server comes up
// with or without timing, goes away, the operator reconnects, the tab sends)
// and what the server received in the end. A fake that sent while offline,
// or numbered symbols across connections, would let the tab's faults through.
#include "chat/chat_connection.h"
#include "chat/chat_protocol.h"
#include "chat_test_peer.h"
#include "support/contract_rows.h"
#include "support/fake_chat_transport.h"
#include "test_certificate.h"

#include <QTest>

#include <memory>

namespace {

constexpr int WAIT_MS = 20000;
const QString OWN_ID = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");

using chat_protocol::CwTiming;
using chat_protocol::OutgoingCw;

const OutgoingCw DOT{OWN_ID, "PY2AAA", "CW Room", ".", 20, 5000};
const OutgoingCw DASH{OWN_ID, "PY2AAA", "CW Room", "-", 20, 5120};

QString cw(const OutgoingCw& symbol, CwTiming timing = {})
{
    return QString::fromUtf8(chat_protocol::write_cw(symbol.client_id, symbol.nick, symbol.room,
                                                     symbol.symbol, symbol.wpm, timing));
}

QString rooms_message(bool timing)
{
    const QList<int> counts(chat_protocol::room_names().size(), 0);
    return QString::fromUtf8(chat_protocol::write_rooms(counts, timing));
}

// What a case does with a transport and its server, whichever they are.
class Driver {
  public:
    virtual ~Driver() = default;
    virtual ChatTransport& transport() = 0;
    // A connection comes up (the first, or again after the server went
    // away) and the server says whether it takes timed symbols.
    virtual bool come_online(bool timing) = 0;
    // The operator asks for a fresh connection while online.
    virtual bool reconnect(bool timing) = 0;
    // The server goes away; the transport says it is offline.
    virtual bool go_offline() = 0;
    // Whether the server received exactly these frames, in this order.
    virtual bool received(const QStringList& frames) = 0;
};

class FakeDriver final : public Driver {
  public:
    ChatTransport& transport() override { return fake; }
    bool come_online(bool timing) override
    {
        fake.come_online();
        announce(timing);
        return true;
    }
    bool reconnect(bool timing) override
    {
        fake.manual_reconnect();
        fake.set_status(QStringLiteral("offline"));
        return come_online(timing);
    }
    bool go_offline() override
    {
        fake.set_status(QStringLiteral("offline"));
        return true;
    }
    bool received(const QStringList& frames) override
    {
        QStringList texts;
        for (const QByteArray& frame : fake.sent)
            texts << QString::fromUtf8(frame);
        if (texts != frames)
            qWarning("fake sent: %s", qPrintable(texts.join(QLatin1Char('\n'))));
        return texts == frames;
    }

  private:
    void announce(bool timing)
    {
        chat_protocol::Incoming rooms;
        rooms.kind = chat_protocol::Incoming::Kind::Rooms;
        rooms.room_counts = QStringList();
        rooms.timing = timing;
        fake.receive(rooms);
    }

    FakeChatTransport fake;
};

class RealDriver final : public Driver {
  public:
    explicit RealDriver(const TestCertificate& certificate) : peer(certificate)
    {
        listening = peer.listen();
        ChatConnection::Options options;
        options.urls = {QUrl(QStringLiteral("wss://localhost:%1/").arg(peer.port()))};
        options.ca_file = certificate.ca_file();
        options.client_id = OWN_ID;
        options.retry_ms = 50; // the 2 s wait is not what these cases are about
        connection = std::make_unique<ChatConnection>(options);
        QObject::connect(connection.get(), &ChatTransport::status_changed, connection.get(),
                         [this](const QString& key) { status = key; });
        QObject::connect(connection.get(), &ChatTransport::message_received, connection.get(),
                         [this](const chat_protocol::Incoming&) { ++messages; });
    }

    ChatTransport& transport() override { return *connection; }
    bool come_online(bool timing) override
    {
        if (!started) {
            started = true;
            connection->start();
        } else if (!listening) {
            listening = peer.listen(peer.port());
        }
        return listening && online_after(peer.connections(), timing);
    }
    bool reconnect(bool timing) override
    {
        const int before = peer.connections();
        connection->manual_reconnect();
        return online_after(before, timing);
    }
    bool go_offline() override
    {
        peer.close();
        listening = false;
        return QTest::qWaitFor([this] { return status == QLatin1String("offline"); }, WAIT_MS);
    }
    bool received(const QStringList& frames) override
    {
        // What is expected arrives, then nothing more for a while.
        const bool arrived =
            QTest::qWaitFor([&] { return peer.received().size() >= frames.size(); }, WAIT_MS);
        QTest::qWait(200);
        if (!arrived || peer.received() != frames)
            qWarning("server received: %s", qPrintable(peer.received().join(QLatin1Char('\n'))));
        return arrived && peer.received() == frames;
    }

  private:
    // Online on a connection newer than the given count, the rooms message
    // with or without timing taken in.
    bool online_after(int connections, bool timing)
    {
        if (!QTest::qWaitFor(
                [&] {
                    return peer.connections() > connections && peer.client_connected() &&
                           status == QLatin1String("online");
                },
                WAIT_MS))
            return false;
        const int seen = messages;
        peer.send_text(rooms_message(timing));
        return QTest::qWaitFor([&] { return messages > seen; }, WAIT_MS);
    }

    ChatTestPeer peer;
    std::unique_ptr<ChatConnection> connection;
    QString status;
    int messages = 0;
    bool started = false;
    bool listening = false;
};

struct TransportCase {
    const char* name;
    std::function<void(Driver& driver)> run;
};

const std::vector<TransportCase>& contract_rows()
{
    static const std::vector<TransportCase> table = {
        {"nothing goes out before the first connection",
         [](Driver& driver) {
             driver.transport().send_json("{\"n\": 0}");
             driver.transport().send_cw(DOT);
             QVERIFY(driver.come_online(false));
             driver.transport().send_json("{\"n\": 1}");
             QVERIFY(driver.received({"{\"n\": 1}"}));
         }},
        {"online: messages and plain symbols in order",
         [](Driver& driver) {
             QVERIFY(driver.come_online(false));
             driver.transport().send_json("{\"n\": 1}");
             driver.transport().send_cw(DOT);
             driver.transport().send_json("{\"n\": 2}");
             QVERIFY(driver.received({"{\"n\": 1}", cw(DOT), "{\"n\": 2}"}));
         }},
        {"timing announced: symbols numbered from 1 with their times",
         [](Driver& driver) {
             QVERIFY(driver.come_online(true));
             driver.transport().send_cw(DOT);
             driver.transport().send_cw(DASH);
             QVERIFY(driver.received({cw(DOT, {1, 5000}), cw(DASH, {2, 5120})}));
         }},
        {"a new connection forgets timing and numbers from 1 again",
         [](Driver& driver) {
             QVERIFY(driver.come_online(true));
             driver.transport().send_cw(DOT);
             QVERIFY(driver.reconnect(false));
             driver.transport().send_cw(DASH);
             QVERIFY(driver.reconnect(true));
             driver.transport().send_cw(DOT);
             QVERIFY(driver.received({cw(DOT, {1, 5000}), cw(DASH), cw(DOT, {1, 5000})}));
         }},
        {"offline: nothing is kept for the next connection",
         [](Driver& driver) {
             QVERIFY(driver.come_online(false));
             QVERIFY(driver.go_offline());
             driver.transport().send_json("{\"n\": 1}");
             driver.transport().send_cw(DOT);
             QVERIFY(driver.come_online(false));
             driver.transport().send_json("{\"n\": 2}");
             QVERIFY(driver.received({"{\"n\": 2}"}));
         }},
    };
    return table;
}

} // namespace

class ChatTransportContractTest : public QObject {
    Q_OBJECT
    TestCertificate certificate;

  private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(certificate.make(&error), qPrintable(error));
    }

    void contract_data() { add_contract_rows({"fake", "connection"}, contract_rows()); }

    void contract()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        std::unique_ptr<Driver> driver;
        if (kind == QStringLiteral("connection"))
            driver = std::make_unique<RealDriver>(certificate);
        else
            driver = std::make_unique<FakeDriver>();
        contract_rows()[static_cast<std::size_t>(row)].run(*driver);
    }
};

QTEST_MAIN(ChatTransportContractTest)
#include "chat_transport_contract_test.moc"
