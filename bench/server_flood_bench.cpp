// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the companion server under hostile loads on loopback, the real
// program (or any build of it, --server PATH, e.g. an older one to compare):
//  1. a client from 127.0.0.2 connecting (open to first counts) while 2,100
//     TCP connections from 127.0.0.1 sit idle;
//  2. how long the server keeps a handshake that does not finish: TCP that
//     never starts TLS, a TLS hello sent a byte a second, an upgrade whose
//     header lines come one a second and never end;
//  3. a crowd of clients (2,000 by default, 16 to an address) each sending
//     64 KiB frames as often as the rate limit allows: frames through, the
//     server's peak and final RSS, and a newcomer's connect time meanwhile.
//
//   server_flood_bench [--server PATH] [--flood 2100] [--clients 2000] [--seconds 10]
#include "server_load.h"
#include "test_certificate.h"
#include "wire_chat_client.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

const QHostAddress HOST_1(QStringLiteral("127.0.0.1"));
const QHostAddress HOST_2(QStringLiteral("127.0.0.2"));
const QByteArray CLIENT_HELLO_START = QByteArray::fromHex("16030100c8010000c40303");

void print_connect(const char* when, double ms)
{
    if (ms < 0)
        std::printf("  %-44s no counts within 10 s\n", when);
    else
        std::printf("  %-44s %8.1f ms\n", when, ms);
}

double connect_ms(const TestCertificate& certificate, quint16 port)
{
    return server_load::time_to_counts(certificate.ca_file(), HOST_2, port, 10000);
}

void flood_figures(const TestCertificate& certificate, quint16 port, int flood_size)
{
    std::printf("1. a client from 127.0.0.2 during a flood of %d idle connections from 127.0.0.1\n",
                flood_size);
    print_connect("before the flood", connect_ms(certificate, port));
    server_load::IdleFlood flood;
    const int opened = flood.open(HOST_1, port, flood_size);
    std::printf("  (%d idle connections opened)\n", opened);
    print_connect("at once", connect_ms(certificate, port));
    for (int i = 0; i < 4; ++i)
        print_connect("again", connect_ms(certificate, port));
    QDeadlineTimer pause(3000);
    while (!pause.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    print_connect("3 s later", connect_ms(certificate, port));
}

// Milliseconds from the TCP connection until the server closes it, while
// `drip` pieces go out one a second; -1 if it is still open after 60 s.
double close_ms(const TestCertificate& certificate, quint16 port, bool tls, QByteArray drip)
{
    WireChatClient client(certificate.ca_file());
    QElapsedTimer clock;
    clock.start();
    if (!client.connect_tcp(HOST_2, port))
        return -1;
    if (tls)
        client.start_tls();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (drip.isEmpty() || (tls && !client.is_encrypted()))
            return;
        const qsizetype piece = tls ? drip.indexOf('\n') + 1 : 1;
        client.write_raw(drip.left(piece > 0 ? piece : drip.size()));
        drip.remove(0, piece > 0 ? piece : drip.size());
    });
    timer.start(1000);
    QDeadlineTimer deadline(60000);
    while (!client.was_closed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return client.was_closed() ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : -1;
}

void handshake_figures(const TestCertificate& certificate, quint16 port)
{
    std::printf("2. time until the server closes a handshake that does not finish\n");
    const auto print = [](const char* what, double ms) {
        if (ms < 0)
            std::printf("  %-44s still open after 60 s\n", what);
        else
            std::printf("  %-44s %8.1f ms\n", what, ms);
    };
    print("TCP, never a byte", close_ms(certificate, port, false, QByteArray()));
    print("TLS hello, a byte a second",
          close_ms(certificate, port, false, CLIENT_HELLO_START + QByteArray(200, 'x')));
    print("upgrade, a header line a second, no end",
          close_ms(certificate, port, true,
                   WireChatClient::upgrade_request(false) +
                       QByteArray("X-Pad: 1\r\n").repeated(100)));
}

void crowd_figures(const TestCertificate& certificate, server_load::ServerProgram& server,
                   int clients, double seconds)
{
    std::printf("3. %d clients, 64 KiB frames at up to 100 per second each, for %.0f s\n", clients,
                seconds);
    std::printf("  server RSS before: %.1f MB\n", server.rss_kb() / 1024.0);
    server_load::FrameCrowd crowd(certificate.ca_file(), server.port());
    QElapsedTimer clock;
    clock.start();
    const int joined = crowd.connect(clients, 120000);
    std::printf("  %d of %d clients in after %.1f s; server RSS %.1f MB\n", joined, clients,
                static_cast<double>(clock.elapsed()) / 1000.0, server.rss_kb() / 1024.0);
    crowd.send_for(seconds, 100);
    std::printf("  frames sent %lld (%.0f/s, %.0f MB/s), frames received %lld, clients closed %d\n",
                static_cast<long long>(crowd.frames_sent()),
                static_cast<double>(crowd.frames_sent()) / seconds,
                static_cast<double>(crowd.frames_sent()) * 64.0 / 1024.0 / seconds,
                static_cast<long long>(crowd.frames_received()), crowd.closed());
    std::printf("  server RSS peak %.1f MB, now %.1f MB, running: %s\n",
                server.peak_rss_kb() / 1024.0, server.rss_kb() / 1024.0,
                server.is_running() ? "yes" : "NO");
    print_connect("a newcomer right after", connect_ms(certificate, server.port()));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {"server", "server program", "path", QStringLiteral(CHAT_SERVER_PROGRAM)},
        {"flood", "idle connections in the flood", "count", "2100"},
        {"clients", "clients in the crowd", "count", "2000"},
        {"seconds", "seconds the crowd sends", "seconds", "10"},
    });
    parser.process(app);
    server_load::raise_descriptor_limit();
    // The certificate is made by the project's own script.
    if (!qEnvironmentVariableIsSet("KESTRUN_SOURCE_DIR"))
        qputenv("KESTRUN_SOURCE_DIR", KESTRUN_SOURCE);
    TestCertificate certificate;
    QString error;
    if (!certificate.make(&error)) {
        std::printf("no certificate: %s\n", qPrintable(error));
        return 1;
    }
    const int clients = parser.value("clients").toInt();
    const QStringList arguments{"--port",
                                "0",
                                "--cert",
                                certificate.cert_file(),
                                "--key",
                                certificate.key_file(),
                                "--max-connections",
                                QString::number(clients + 100)};
    std::printf("server: %s\n", qPrintable(parser.value("server")));
    {
        server_load::ServerProgram server;
        if (!server.start(parser.value("server"), arguments, &error)) {
            std::printf("%s\n", qPrintable(error));
            return 1;
        }
        flood_figures(certificate, server.port(), parser.value("flood").toInt());
    }
    {
        server_load::ServerProgram server;
        if (!server.start(parser.value("server"), arguments, &error))
            return 1;
        handshake_figures(certificate, server.port());
    }
    {
        server_load::ServerProgram server;
        if (!server.start(parser.value("server"), arguments, &error))
            return 1;
        crowd_figures(certificate, server, clients, parser.value("seconds").toDouble());
    }
    return 0;
}
