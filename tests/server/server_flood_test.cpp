// SPDX-License-Identifier: GPL-3.0-or-later
// The real companion server program under hostile loads on loopback: a flood
// of TCP connections that never start TLS, and a crowd of clients sending the
// largest frames as fast as they may. The long forms, with their figures,
// are in bench/server_flood_bench.
#include "server_load.h"
#include "test_certificate.h"

#include <QTest>

#include <memory>

namespace {

constexpr int WAIT_MS = 30000;
const QHostAddress HOST_1(QStringLiteral("127.0.0.1"));
const QHostAddress HOST_2(QStringLiteral("127.0.0.2"));

} // namespace

class ServerFloodTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void idle_flood_from_one_address_shuts_no_one_out();
    void crowd_at_the_size_and_rate_limits_stays_bounded();

  private:
    std::unique_ptr<server_load::ServerProgram> start(const QStringList& extra = {});

    TestCertificate certificate_;
};

void ServerFloodTest::initTestCase()
{
    server_load::raise_descriptor_limit();
    QString error;
    QVERIFY2(certificate_.make(&error), qPrintable(error));
}

std::unique_ptr<server_load::ServerProgram> ServerFloodTest::start(const QStringList& extra)
{
    auto server = std::make_unique<server_load::ServerProgram>();
    QString error;
    if (!server->start(QStringLiteral(CHAT_SERVER_PROGRAM),
                       QStringList{"--port", "0", "--cert", certificate_.cert_file(), "--key",
                                   certificate_.key_file()} +
                           extra,
                       &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return server;
}

// 2,100 connections from one address that never send a byte: beyond the
// first 16 each is closed at once, the refusals are logged once, and a
// client from another address connects as if nothing were going on.
void ServerFloodTest::idle_flood_from_one_address_shuts_no_one_out()
{
    if (server_load::descriptor_limit() < 2300)
        QSKIP("this machine lets a process hold fewer than 2,300 descriptors");
    auto server = start();
    QVERIFY(server);
    server_load::IdleFlood flood;
    QCOMPARE(flood.open(HOST_1, server->port(), 2100), 2100);
    const double ms =
        server_load::time_to_counts(certificate_.ca_file(), HOST_2, server->port(), WAIT_MS);
    QVERIFY2(ms >= 0, "no counts for a client from another address");
    // And again, now that the flood has been taken in.
    QTest::qWait(1000);
    QVERIFY(server_load::time_to_counts(certificate_.ca_file(), HOST_2, server->port(), WAIT_MS) >=
            0);
    QVERIFY(server->is_running());
    QCOMPARE(server->errors().count(QStringLiteral("refusing connections from 127.0.0.1")), 1);
    qInfo("counts under the flood after %.0f ms", ms);
}

// Each client sends 64 KiB frames as often as the rate allows; the server
// keeps serving a newcomer and its memory stays within a bound.
void ServerFloodTest::crowd_at_the_size_and_rate_limits_stays_bounded()
{
    auto server = start({"--max-connections", "400"});
    QVERIFY(server);
    server_load::FrameCrowd crowd(certificate_.ca_file(), server->port());
    QCOMPARE(crowd.connect(160, WAIT_MS), 160);
    crowd.send_for(3.0, 100);
    QVERIFY(crowd.frames_sent() > 160);
    QVERIFY(crowd.frames_received() > 160);
    QVERIFY(server->is_running());
    // While the server still takes in what the crowd sent, a newcomer's
    // handshake may run out of time; it comes back 2 s later, as the
    // program does.
    bool got_in = false;
    for (int attempt = 0; attempt < 10 && !got_in; ++attempt) {
        got_in = server_load::time_to_counts(certificate_.ca_file(), HOST_2, server->port(),
                                             WAIT_MS) >= 0;
        if (!got_in)
            QTest::qWait(2000);
    }
    QVERIFY(got_in);
    const double peak_mb = server->peak_rss_kb() / 1024.0;
    qInfo("%lld frames sent, %lld received, %d clients closed, server peak RSS %.1f MB",
          static_cast<long long>(crowd.frames_sent()),
          static_cast<long long>(crowd.frames_received()), crowd.closed(), peak_mb);
#ifndef KESTRUN_SANITIZED
    // Per client: at most two frames taken from the kernel and not yet
    // handled, a frame being put together and a backlog of at most 256 KiB;
    // measured about 0.3 MiB. Were the server to read all that arrives, what
    // the crowd sends faster than it can be relayed would pile up: 3.7 MiB a
    // client after these 3 s, and growing for as long as the crowd sends.
    QVERIFY2(peak_mb < 160 * 1.5 + 64, qPrintable(QString::number(peak_mb)));
#endif
}

QTEST_GUILESS_MAIN(ServerFloodTest)
#include "server_flood_test.moc"
