// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_server.h"

#include "chat/chat_protocol.h"
#include "client_message.h"
#include "cluster_link.h"
#include "instance_counts.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <utility>

namespace {

ConnectionGate::Limits gate_limits(const ChatServer::Options& options)
{
    ConnectionGate::Limits limits;
    limits.max_per_address = options.max_per_ip;
    limits.max_handshakes = options.max_handshakes;
    limits.handshake_timeout_ms = options.handshake_timeout_ms;
    return limits;
}

ChatRooms::Limits rooms_limits(const ChatServer::Options& options)
{
    ChatRooms::Limits limits;
    limits.rate_per_second = options.rate_per_second;
    limits.burst = options.burst;
    limits.max_pending_bytes = options.max_pending_bytes;
    return limits;
}

QSslKey read_key(const QByteArray& pem)
{
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return QSslKey();
}

} // namespace

ChatServer::ChatServer(Options server_options, const Clock* injected_clock,
                       ClusterLink* cluster_link, QObject* parent)
    : QObject(parent), options(std::move(server_options)),
      clock(injected_clock ? *injected_clock : steady), gate(gate_limits(options), clock),
      server(QStringLiteral("kestrun-chat-server"), QWebSocketServer::NonSecureMode),
      rooms(rooms_limits(options), clock, steady), link(cluster_link),
      instance_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      others(static_cast<int>(chat_protocol::room_names().size()), options.instance_timeout_s)
{
    // The gate's own deadline runs from accept; this one, from the hand-over,
    // only backs it up.
    server.setHandshakeTimeout(options.handshake_timeout_ms);
    connect(&gate, &ConnectionGate::encrypted, this,
            [this](QSslSocket* socket) { server.handleConnection(socket); });
    connect(&gate, &ConnectionGate::notice, this, &ChatServer::notice);
    rooms_timer.setSingleShot(true);
    connect(&rooms_timer, &QTimer::timeout, this, &ChatServer::send_rooms_where_changed);
    connect(&server, &QWebSocketServer::newConnection, this, &ChatServer::accept_pending);
    if (link) {
        connect(link, &ClusterLink::relay_received, this, &ChatServer::on_link_relay);
        connect(link, &ClusterLink::counts_received, this, &ChatServer::on_link_counts);
        connect(&cluster_timer, &QTimer::timeout, this, &ChatServer::cluster_tick);
    }
    connect(&ping_timer, &QTimer::timeout, this, &ChatServer::ping_all);
    connect(&idle_timer, &QTimer::timeout, this, &ChatServer::drop_silent);
}

ChatServer::~ChatServer()
{
    close();
    // Now, not later: each WebSocket uses the TCP socket it was made from,
    // which the gate, going next, deletes.
    qDeleteAll(findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly));
}

bool ChatServer::listen(QString* error)
{
    if (!load_tls(error))
        return false;
    QString why;
    if (options.reuse_port ? !gate.listen_sharing_port(options.host, options.port, &why)
                           : !gate.listen(options.host, options.port)) {
        if (error)
            *error = options.reuse_port ? why : gate.errorString();
        return false;
    }
    if (link) {
        // Told at once, so the others count this instance (with no members
        // yet) from its first moment.
        publish_counts();
        cluster_timer.start(options.cluster_tick_ms);
    }
    ping_timer.start(options.ping_interval_ms);
    // Looked at a few times a second at most, so a silent client goes within
    // a second of its limit, not a whole ping interval later.
    idle_timer.start(std::clamp(options.idle_limit_ms / 30, 10, 1000));
    return true;
}

bool ChatServer::load_tls(QString* error)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(options.cert_file, QSsl::Pem);
    QFile key_file(options.key_file);
    const QSslKey key =
        key_file.open(QIODevice::ReadOnly) ? read_key(key_file.readAll()) : QSslKey();
    if (chain.isEmpty() || key.isNull()) {
        if (error)
            *error = chain.isEmpty() ? QStringLiteral("no certificate in ") + options.cert_file
                                     : QStringLiteral("no private key in ") + options.key_file;
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // Clients carry no certificates of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    gate.set_tls(config);
    return true;
}

void ChatServer::close()
{
    gate.close();
    gate.close_handshakes();
    rooms_timer.stop();
    cluster_timer.stop();
    ping_timer.stop();
    idle_timer.stop();
    rooms.clear();
    QList<QWebSocket*> sockets;
    for (const auto& client : clients)
        sockets << client.first;
    clients.clear();
    for (QWebSocket* socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
    // The others stop counting these clients now rather than at the timeout.
    if (link && !sockets.isEmpty())
        publish_counts();
    if (!sockets.isEmpty())
        emit client_count_changed(0);
}

quint16 ChatServer::port() const
{
    return gate.serverPort();
}

int ChatServer::connections_from(const QHostAddress& address) const
{
    return gate.connections_from(address);
}

int ChatServer::handshake_count() const
{
    return gate.handshakes();
}

int ChatServer::client_count() const
{
    return static_cast<int>(clients.size());
}

void ChatServer::accept_pending()
{
    while (server.hasPendingConnections()) {
        QWebSocket* socket = server.nextPendingConnection();
        accept(socket, gate.upgraded(*socket));
    }
}

void ChatServer::accept(QWebSocket* socket, QSslSocket* tls)
{
    socket->setParent(this);
    if (client_count() >= options.max_connections) {
        // 1008: the registry's "Try Again Later" (1013) is newer than Qt's
        // clients, which would take it for a protocol error.
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                      QStringLiteral("too many connections"));
        socket->deleteLater();
        return;
    }
    // Over-size messages close the connection (1009) before they are buffered.
    socket->setMaxAllowedIncomingMessageSize(ClientMessage::MAX_FRAME_BYTES);
    socket->setMaxAllowedIncomingFrameSize(ClientMessage::MAX_FRAME_BYTES);
    // What a client sends is taken from the kernel only as fast as it is
    // handled. Unbounded, Qt reads all that arrives and holds it, still
    // encrypted, until it is decrypted and relayed: a crowd that sends faster
    // than its frames can be relayed then piles up in this process's memory,
    // over a megabyte a second per client. Bounded, TCP holds the senders
    // back. Room for two of the largest frames, since the WebSocket takes a
    // frame only once all of it is buffered.
    if (tls)
        tls->setReadBufferSize(2 * ClientMessage::MAX_FRAME_BYTES);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { on_text(socket, text); });
    // Binary frames are not part of the protocol and are dropped, but they
    // show that the client is there, as its pongs do.
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray&) { heard(socket); });
    connect(socket, &QWebSocket::pong, this,
            [this, socket](quint64, const QByteArray&) { heard(socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { on_disconnected(socket); });
    auto& member = clients[socket];
    member = std::make_unique<WebSocketMember>(socket, tls, options.max_pending_bytes);
    rooms.join(member.get());
    counts_changed();
    emit client_count_changed(client_count());
}

void ChatServer::on_text(QWebSocket* socket, const QString& text)
{
    const auto client = clients.find(socket);
    if (client == clients.end())
        return;
    const ChatRooms::Outcome outcome = rooms.receive(client->second.get(), text);
    if (outcome.moved)
        counts_changed();
    if (link && outcome.room >= 0)
        link->publish_relay(outcome.room, outcome.relayed);
}

void ChatServer::on_disconnected(QWebSocket* socket)
{
    const auto client = clients.find(socket);
    if (client == clients.end())
        return;
    rooms.leave(client->second.get());
    clients.erase(client);
    socket->deleteLater();
    counts_changed();
    emit client_count_changed(client_count());
}

// Pongs and binary frames; text frames are the rooms' to note.
void ChatServer::heard(QWebSocket* socket)
{
    const auto client = clients.find(socket);
    if (client != clients.end())
        rooms.heard(client->second.get());
}

void ChatServer::ping_all()
{
    for (const auto& client : clients)
        client.first->ping();
}

void ChatServer::drop_silent()
{
    const double limit = options.idle_limit_ms / 1000.0;
    QList<QWebSocket*> silent;
    for (const auto& client : clients)
        if (rooms.silent(client.second.get(), limit))
            silent << client.first;
    for (QWebSocket* socket : silent) {
        // No closing handshake: the other end is not listening. Cut off
        // first, so that abort's own disconnected is not counted twice.
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        on_disconnected(socket);
    }
}

// From another instance: its clients already have their copies, so the frame
// goes to this instance's members alone. The bus is the operator's own, but a
// frame larger than any client may send is not passed on.
void ChatServer::on_link_relay(int room, const QByteArray& frame)
{
    if (room >= 0 && room < chat_protocol::room_names().size() && !frame.isEmpty() &&
        frame.size() <= ClientMessage::MAX_FRAME_BYTES)
        rooms.relay(room, frame);
}

void ChatServer::on_link_counts(const QByteArray& payload)
{
    const std::optional<InstanceCounts> heard = InstanceCounts::read(payload);
    if (!heard || heard->instance == instance_id)
        return;
    if (others.update(heard->instance, heard->counts, clock.now()))
        others_changed();
}

void ChatServer::cluster_tick()
{
    const double now = clock.now();
    if (others.expire(now))
        others_changed();
    // At the last look before the period is over, so no gap exceeds it.
    const double tick_s = options.cluster_tick_ms / 1000.0;
    if (now - published_at + tick_s >= options.counts_publish_s)
        publish_counts();
}

void ChatServer::publish_counts()
{
    published = rooms.local_counts();
    published_at = clock.now();
    link->publish_counts(InstanceCounts{instance_id, published}.write());
}

void ChatServer::others_changed()
{
    rooms.set_other_counts(others.sum());
    counts_changed();
}

void ChatServer::counts_changed()
{
    // Not restarted while it runs: under steady arrivals and departures the
    // counts still go out every rooms_delay_ms, never later.
    if (!rooms_timer.isActive())
        rooms_timer.start(options.rooms_delay_ms);
}

void ChatServer::send_rooms_where_changed()
{
    // The others hear of a change here too, so a crowd arriving at once
    // costs them one message per period as well.
    if (link && rooms.local_counts() != published)
        publish_counts();
    rooms.send_counts_where_changed();
}
