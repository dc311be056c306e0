// kestrun-chat-server: the companion chat server, wss:// on loopback by default.
#include "chat_server.h"
#include "local_link.h"
#include "nats_link.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

#include <sys/resource.h>

namespace {

// Each connection takes a descriptor, and the usual soft limit of 1,024 is
// below the default limits: use what the hard limit allows.
void raise_descriptor_limit(int connections)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = static_cast<rlim_t>(connections) + 64;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

QString beside_program(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

bool read_options(const QCommandLineParser& parser, ChatServer::Options& options, QString* error)
{
    bool port_ok = false;
    bool max_ok = false;
    bool rate_ok = false;
    bool ping_ok = false;
    const double ping = parser.value(QStringLiteral("ping-seconds")).toDouble(&ping_ok);
    bool per_ip_ok = false;
    bool timeout_ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&port_ok);
    const int max = parser.value(QStringLiteral("max-connections")).toInt(&max_ok);
    const double rate = parser.value(QStringLiteral("rate")).toDouble(&rate_ok);
    const int per_ip = parser.value(QStringLiteral("max-per-ip")).toInt(&per_ip_ok);
    const double timeout = parser.value(QStringLiteral("handshake-timeout")).toDouble(&timeout_ok);
    if (!options.host.setAddress(parser.value(QStringLiteral("host"))))
        *error = QStringLiteral("not an IP address: ") + parser.value(QStringLiteral("host"));
    else if (!port_ok || port > 65535)
        *error = QStringLiteral("not a port: ") + parser.value(QStringLiteral("port"));
    else if (!max_ok || max < 1)
        *error = QStringLiteral("not a connection limit: ") + parser.value(QStringLiteral("max-connections"));
    else if (!rate_ok || !(rate > 0))
        *error = QStringLiteral("not a rate: ") + parser.value(QStringLiteral("rate"));
    else if (!ping_ok || !(ping >= 0.1 && ping <= 3600))
        *error = QStringLiteral("not a ping interval: ") + parser.value(QStringLiteral("ping-seconds"));
    else if (!per_ip_ok || per_ip < 1)
        *error = QStringLiteral("not a connection limit: ") + parser.value(QStringLiteral("max-per-ip"));
    else if (!timeout_ok || !(timeout > 0) || timeout > 3600)
        *error = QStringLiteral("not a time in seconds: ") +
                 parser.value(QStringLiteral("handshake-timeout"));
    if (!error->isEmpty())
        return false;
    options.port = static_cast<quint16>(port);
    options.max_connections = max;
    options.rate_per_second = rate;
    options.burst = rate;
    // A client gets three pings to answer before it counts as gone.
    options.ping_interval_ms = static_cast<int>(ping * 1000);
    options.idle_limit_ms = 3 * options.ping_interval_ms;
    options.max_per_ip = per_ip;
    options.handshake_timeout_ms = static_cast<int>(timeout * 1000);
    options.cert_file = parser.value(QStringLiteral("cert"));
    options.key_file = parser.value(QStringLiteral("key"));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrun-chat-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Relays Kestrun's CW chat between its clients."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("address"),
         QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("Port to listen on, 0 for any (default 8765)."), QStringLiteral("port"),
         QStringLiteral("8765")},
        {QStringLiteral("cert"), QStringLiteral("PEM certificate or chain (default: kestrun-chat-cert.pem beside the program)."), QStringLiteral("file"),
         beside_program(QStringLiteral("kestrun-chat-cert.pem"))},
        {QStringLiteral("key"), QStringLiteral("PEM private key (default: kestrun-chat-key.pem beside the program)."), QStringLiteral("file"),
         beside_program(QStringLiteral("kestrun-chat-key.pem"))},
        {QStringLiteral("max-connections"), QStringLiteral("Most clients at once (default 2000)."),
         QStringLiteral("count"), QStringLiteral("2000")},
        {QStringLiteral("rate"), QStringLiteral("Messages per second a client may send (default 100)."),
         QStringLiteral("count"), QStringLiteral("100")},
        {QStringLiteral("nats"),
         QStringLiteral("Join the other instances through this NATS cluster: nats://host:port, "
                        "several separated by commas (default: run alone)."),
         QStringLiteral("urls")},
        {QStringLiteral("ping-seconds"),
         QStringLiteral("Ping every client this often; drop one silent for three times as long (default 10)."),
         QStringLiteral("seconds"), QStringLiteral("10")},
        {QStringLiteral("max-per-ip"), QStringLiteral("Most connections from one address at once (default 16)."),
         QStringLiteral("count"), QStringLiteral("16")},
        {QStringLiteral("handshake-timeout"),
         QStringLiteral("Seconds a connection has for its TLS handshake and WebSocket upgrade (default 5)."),
         QStringLiteral("seconds"), QStringLiteral("5")},
    });
    parser.process(app);

    QTextStream err(stderr);
    ChatServer::Options options;
    QString error;
    if (!read_options(parser, options, &error)) {
        err << "kestrun-chat-server: " << error << Qt::endl;
        return 2;
    }
    std::unique_ptr<ClusterLink> link = std::make_unique<LocalLink>();
    if (parser.isSet(QStringLiteral("nats"))) {
        NatsLink::Options nats;
        nats.servers = NatsLink::parse_servers(parser.value(QStringLiteral("nats")));
        if (nats.servers.isEmpty()) {
            err << "kestrun-chat-server: not a list of nats:// addresses: "
                << parser.value(QStringLiteral("nats")) << Qt::endl;
            return 2;
        }
        auto nats_link = std::make_unique<NatsLink>(nats);
        if (!nats_link->start(&error)) {
            err << "kestrun-chat-server: " << error << Qt::endl;
            return 1;
        }
        link = std::move(nats_link);
    }
    raise_descriptor_limit(options.max_connections + options.max_handshakes);
    ChatServer server(options, nullptr, link.get());
    QObject::connect(&server, &ChatServer::notice, &server,
                     [&err](const QString& text) { err << "kestrun-chat-server: " << text << Qt::endl; });
    if (!server.listen(&error)) {
        err << "kestrun-chat-server: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "kestrun-chat-server: listening on wss://"
                        << options.host.toString() << ':' << server.port() << '/' << Qt::endl;
    return QCoreApplication::exec();
}
