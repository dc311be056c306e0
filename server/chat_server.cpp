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

ChatServer::ChatServer(Options options, const Clock* clock, ClusterLink* link, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(clock ? *clock : steady_),
      gate_(gate_limits(options_), clock_),
      server_(QStringLiteral("kestrun-chat-server"), QWebSocketServer::NonSecureMode),
      rooms_(rooms_limits(options_), clock_, steady_), link_(link),
      instance_id_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      others_(static_cast<int>(chat_protocol::room_names().size()), options_.instance_timeout_s)
{
    // The gate's own deadline runs from accept; this one, from the hand-over,
    // only backs it up.
    server_.setHandshakeTimeout(options_.handshake_timeout_ms);
    connect(&gate_, &ConnectionGate::encrypted, this,
            [this](QSslSocket* socket) { server_.handleConnection(socket); });
    connect(&gate_, &ConnectionGate::notice, this, &ChatServer::notice);
    rooms_timer_.setSingleShot(true);
    connect(&rooms_timer_, &QTimer::timeout, this, &ChatServer::send_rooms_where_changed);
    connect(&server_, &QWebSocketServer::newConnection, this, &ChatServer::accept_pending);
    if (link_) {
        connect(link_, &ClusterLink::relay_received, this, &ChatServer::on_link_relay);
        connect(link_, &ClusterLink::counts_received, this, &ChatServer::on_link_counts);
        connect(&cluster_timer_, &QTimer::timeout, this, &ChatServer::cluster_tick);
    }
    connect(&ping_timer_, &QTimer::timeout, this, &ChatServer::ping_all);
    connect(&idle_timer_, &QTimer::timeout, this, &ChatServer::drop_silent);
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
    if (options_.reuse_port ? !gate_.listen_sharing_port(options_.host, options_.port, &why)
                            : !gate_.listen(options_.host, options_.port)) {
        if (error)
            *error = options_.reuse_port ? why : gate_.errorString();
        return false;
    }
    if (link_) {
        // Told at once, so the others count this instance (with no members
        // yet) from its first moment.
        publish_counts();
        cluster_timer_.start(options_.cluster_tick_ms);
    }
    ping_timer_.start(options_.ping_interval_ms);
    // Looked at a few times a second at most, so a silent client goes within
    // a second of its limit, not a whole ping interval later.
    idle_timer_.start(std::clamp(options_.idle_limit_ms / 30, 10, 1000));
    return true;
}

bool ChatServer::load_tls(QString* error)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(options_.cert_file, QSsl::Pem);
    QFile key_file(options_.key_file);
    const QSslKey key =
        key_file.open(QIODevice::ReadOnly) ? read_key(key_file.readAll()) : QSslKey();
    if (chain.isEmpty() || key.isNull()) {
        if (error)
            *error = chain.isEmpty() ? QStringLiteral("no certificate in ") + options_.cert_file
                                     : QStringLiteral("no private key in ") + options_.key_file;
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // Clients carry no certificates of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    gate_.set_tls(config);
    return true;
}

void ChatServer::close()
{
    gate_.close();
    gate_.close_handshakes();
    rooms_timer_.stop();
    cluster_timer_.stop();
    ping_timer_.stop();
    idle_timer_.stop();
    rooms_.clear();
    QList<QWebSocket*> sockets;
    for (const auto& client : clients_)
        sockets << client.first;
    clients_.clear();
    for (QWebSocket* socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
    // The others stop counting these clients now rather than at the timeout.
    if (link_ && !sockets.isEmpty())
        publish_counts();
    if (!sockets.isEmpty())
        emit client_count_changed(0);
}

quint16 ChatServer::port() const
{
    return gate_.serverPort();
}

int ChatServer::connections_from(const QHostAddress& address) const
{
    return gate_.connections_from(address);
}

int ChatServer::handshake_count() const
{
    return gate_.handshakes();
}

int ChatServer::client_count() const
{
    return static_cast<int>(clients_.size());
}

void ChatServer::accept_pending()
{
    while (server_.hasPendingConnections()) {
        QWebSocket* socket = server_.nextPendingConnection();
        accept(socket, gate_.upgraded(*socket));
    }
}

void ChatServer::accept(QWebSocket* socket, QSslSocket* tls)
{
    socket->setParent(this);
    if (client_count() >= options_.max_connections) {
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
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { on_text(socket, text); });
    // Binary frames are not part of the protocol and are dropped, but they
    // show that the client is there, as its pongs do.
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray&) { heard(socket); });
    connect(socket, &QWebSocket::pong, this,
            [this, socket](quint64, const QByteArray&) { heard(socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { on_disconnected(socket); });
    auto& member = clients_[socket];
    member = std::make_unique<WebSocketMember>(socket, tls, options_.max_pending_bytes);
    rooms_.join(member.get());
    counts_changed();
    emit client_count_changed(client_count());
}

void ChatServer::on_text(QWebSocket* socket, const QString& text)
{
    const auto client = clients_.find(socket);
    if (client == clients_.end())
        return;
    const ChatRooms::Outcome outcome = rooms_.receive(client->second.get(), text);
    if (outcome.moved)
        counts_changed();
    if (link_ && outcome.room >= 0)
        link_->publish_relay(outcome.room, outcome.relayed);
}

void ChatServer::on_disconnected(QWebSocket* socket)
{
    const auto client = clients_.find(socket);
    if (client == clients_.end())
        return;
    rooms_.leave(client->second.get());
    clients_.erase(client);
    socket->deleteLater();
    counts_changed();
    emit client_count_changed(client_count());
}

// Pongs and binary frames; text frames are the rooms' to note.
void ChatServer::heard(QWebSocket* socket)
{
    const auto client = clients_.find(socket);
    if (client != clients_.end())
        rooms_.heard(client->second.get());
}

void ChatServer::ping_all()
{
    for (const auto& client : clients_)
        client.first->ping();
}

void ChatServer::drop_silent()
{
    const double limit = options_.idle_limit_ms / 1000.0;
    QList<QWebSocket*> silent;
    for (const auto& client : clients_)
        if (rooms_.silent(client.second.get(), limit))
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
        rooms_.relay(room, frame);
}

void ChatServer::on_link_counts(const QByteArray& payload)
{
    const std::optional<InstanceCounts> heard = InstanceCounts::read(payload);
    if (!heard || heard->instance == instance_id_)
        return;
    if (others_.update(heard->instance, heard->counts, clock_.now()))
        others_changed();
}

void ChatServer::cluster_tick()
{
    const double now = clock_.now();
    if (others_.expire(now))
        others_changed();
    // At the last look before the period is over, so no gap exceeds it.
    const double tick_s = options_.cluster_tick_ms / 1000.0;
    if (now - published_at_ + tick_s >= options_.counts_publish_s)
        publish_counts();
}

void ChatServer::publish_counts()
{
    published_ = rooms_.local_counts();
    published_at_ = clock_.now();
    link_->publish_counts(InstanceCounts{instance_id_, published_}.write());
}

void ChatServer::others_changed()
{
    rooms_.set_other_counts(others_.sum());
    counts_changed();
}

void ChatServer::counts_changed()
{
    // Not restarted while it runs: under steady arrivals and departures the
    // counts still go out every rooms_delay_ms, never later.
    if (!rooms_timer_.isActive())
        rooms_timer_.start(options_.rooms_delay_ms);
}

void ChatServer::send_rooms_where_changed()
{
    // The others hear of a change here too, so a crowd arriving at once
    // costs them one message per period as well.
    if (link_ && rooms_.local_counts() != published_)
        publish_counts();
    rooms_.send_counts_where_changed();
}
