// SPDX-License-Identifier: GPL-3.0-or-later
// kestrun-chat-server: the companion chat server, wss:// on loopback by default.
#include "chat_server.h"
#include "local_link.h"
#include "nats_link.h"
#include "server_command_line.h"

#include <QCoreApplication>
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
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt's own event dispatcher, not GLib's: the server is a loop of socket
    // notifiers and timers, where GLib's bookkeeping of every descriptor
    // costs a tenth of the work at a busy room's rate. Chosen before the
    // application object exists, which is when Qt picks it.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrun-chat-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRUN_VERSION));
    const ServerCommandLine::Result command = ServerCommandLine::parse(
        QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (command.action) {
    case ServerCommandLine::Action::ShowHelp:
    case ServerCommandLine::Action::ShowVersion:
        out << command.text;
        return 0;
    case ServerCommandLine::Action::Fail:
        err << "kestrun-chat-server: " << command.text << Qt::endl;
        return 2;
    case ServerCommandLine::Action::Run:
        break;
    }
    QString error;
    std::unique_ptr<ClusterLink> link = std::make_unique<LocalLink>();
    if (!command.nats_servers.isEmpty()) {
        NatsLink::Options nats;
        nats.servers = command.nats_servers;
        auto nats_link = std::make_unique<NatsLink>(nats);
        if (!nats_link->start(&error)) {
            err << "kestrun-chat-server: " << error << Qt::endl;
            return 1;
        }
        link = std::move(nats_link);
    }
    const ChatServer::Options& options = command.options;
    raise_descriptor_limit(options.max_connections + options.max_handshakes);
    ChatServer server(options, nullptr, link.get());
    QObject::connect(&server, &ChatServer::notice, &server, [&err](const QString& text) {
        err << "kestrun-chat-server: " << text << Qt::endl;
    });
    if (!server.listen(&error)) {
        err << "kestrun-chat-server: " << error << Qt::endl;
        return 1;
    }
    out << "kestrun-chat-server: listening on wss://" << options.host.toString() << ':'
        << server.port() << '/' << Qt::endl;
    return QCoreApplication::exec();
}
