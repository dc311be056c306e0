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

// One unfragmented, unmasked text frame holding this payload, as a server
// writes it.
QByteArray text_frame(const QByteArray& payload)
{
    const quint64 size = static_cast<quint64>(payload.size());
    QByteArray frame;
    frame.reserve(payload.size() + 10);
    frame.append(char(0x81)); // FIN, text
    if (size < 126) {
        frame.append(char(size));
    } else if (size <= 0xFFFF) {
        frame.append(char(126));
        frame.append(char(size >> 8));
        frame.append(char(size & 0xFF));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((size >> shift) & 0xFF));
    }
    frame.append(payload);
    return frame;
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
      members_(chat_protocol::ROOMS().size()), link_(link),
      instance_id_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      others_(static_cast<int>(chat_protocol::ROOMS().size()), options_.instance_timeout_s)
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
    const QSslKey key = key_file.open(QIODevice::ReadOnly) ? read_key(key_file.readAll()) : QSslKey();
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
    const QList<QWebSocket*> sockets = clients_.keys();
    clients_.clear();
    for (QSet<QWebSocket*>& room : members_)
        room.clear();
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
    if (clients_.size() >= options_.max_connections) {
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
    connect(socket, &QWebSocket::pong, this, [this, socket](quint64, const QByteArray&) { heard(socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { on_disconnected(socket); });
    Client& client = *clients_.insert(
        socket, Client{0, TokenBucket(options_.rate_per_second, options_.burst, clock_.now()), {},
                       steady_.now(), tls});
    members_[0].insert(socket);
    send_rooms(socket, client, counts());
    counts_changed();
    emit client_count_changed(client_count());
}

void ChatServer::on_text(QWebSocket* socket, const QString& text)
{
    heard(socket);
    const auto client = clients_.find(socket);
    if (client == clients_.end() || !client->bucket.take(clock_.now()))
        return;
    const std::optional<ClientMessage> message = ClientMessage::parse(text);
    if (!message)
        return;
    move(socket, message->room);
    if (message->type == ClientMessage::Type::JoinRoom)
        return;
    relay(message->room, message->relay);
    if (link_)
        link_->publish_relay(message->room, message->relay);
}

void ChatServer::on_disconnected(QWebSocket* socket)
{
    const auto client = clients_.find(socket);
    if (client == clients_.end())
        return;
    members_[client->room].remove(socket);
    clients_.erase(client);
    socket->deleteLater();
    counts_changed();
    emit client_count_changed(client_count());
}

void ChatServer::heard(QWebSocket* socket)
{
    const auto client = clients_.find(socket);
    if (client != clients_.end())
        client->last_heard = steady_.now();
}

void ChatServer::ping_all()
{
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it)
        it.key()->ping();
}

void ChatServer::drop_silent()
{
    const double now = steady_.now();
    const double limit = options_.idle_limit_ms / 1000.0;
    QList<QWebSocket*> silent;
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it)
        if (now - it->last_heard >= limit)
            silent << it.key();
    for (QWebSocket* socket : silent) {
        // No closing handshake: the other end is not listening. Cut off
        // first, so that abort's own disconnected is not counted twice.
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        on_disconnected(socket);
    }
}

void ChatServer::move(QWebSocket* socket, int room)
{
    const auto client = clients_.find(socket);
    if (client == clients_.end() || client->room == room)
        return;
    members_[client->room].remove(socket);
    members_[room].insert(socket);
    client->room = room;
    counts_changed();
}

// The frame is made once for the whole room and written straight onto each
// member's TLS socket, beneath its WebSocket, which would otherwise convert
// the text and frame it again for every member. The WebSocket writes whole
// frames onto the same socket on this same thread, so the two never
// interleave within a frame; a member whose WebSocket is closing gets
// nothing more.
void ChatServer::relay(int room, const QByteArray& payload)
{
    const QByteArray frame = text_frame(payload);
    // A copy: dropping a slow client below changes the room's set.
    const QSet<QWebSocket*> members = members_.at(room);
    QList<QWebSocket*> stalled;
    for (QWebSocket* member : members) {
        const auto client = clients_.constFind(member);
        QSslSocket* tls = client == clients_.constEnd() ? nullptr : client->tls.data();
        if (backlog(member, tls) > options_.max_pending_bytes)
            stalled << member;
        else if (member->state() != QAbstractSocket::ConnectedState)
            continue;
        else if (tls)
            tls->write(frame);
        else
            member->sendTextMessage(QString::fromUtf8(payload));
    }
    for (QWebSocket* member : stalled)
        member->abort();
}

// From another instance: its clients already have their copies, so the frame
// goes to this instance's members alone. The bus is the operator's own, but a
// frame larger than any client may send is not passed on.
void ChatServer::on_link_relay(int room, const QByteArray& frame)
{
    if (room >= 0 && room < members_.size() && !frame.isEmpty() &&
        frame.size() <= ClientMessage::MAX_FRAME_BYTES)
        relay(room, frame);
}

void ChatServer::on_link_counts(const QByteArray& payload)
{
    const std::optional<InstanceCounts> heard = InstanceCounts::read(payload);
    if (!heard || heard->instance == instance_id_)
        return;
    if (others_.update(heard->instance, heard->counts, clock_.now()))
        counts_changed();
}

void ChatServer::cluster_tick()
{
    const double now = clock_.now();
    if (others_.expire(now))
        counts_changed();
    // At the last look before the period is over, so no gap exceeds it.
    const double tick_s = options_.cluster_tick_ms / 1000.0;
    if (now - published_at_ + tick_s >= options_.counts_publish_s)
        publish_counts();
}

void ChatServer::publish_counts()
{
    published_ = local_counts();
    published_at_ = clock_.now();
    link_->publish_counts(InstanceCounts{instance_id_, published_}.write());
}

// What the client has not taken yet. The TLS socket counts only what it has
// not encrypted; what it has, waits in the TCP socket beneath, so a client
// that never reads would otherwise show no backlog at all. What is written
// goes out from the event loop, so a burst handled in one pass shows as
// backlog in every member: only what cannot be handed to the kernel now
// counts.
qint64 ChatServer::backlog(QWebSocket* socket, const QSslSocket* tls)
{
    const auto pending = [socket, tls] {
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    };
    if (pending() <= options_.max_pending_bytes)
        return pending();
    socket->flush();
    return pending();
}

void ChatServer::counts_changed()
{
    // Not restarted while it runs: under steady arrivals and departures the
    // counts still go out every rooms_delay_ms, never later.
    if (!rooms_timer_.isActive())
        rooms_timer_.start(options_.rooms_delay_ms);
}

void ChatServer::send_rooms(QWebSocket* socket, Client& client, const QList<int>& now)
{
    socket->sendTextMessage(QString::fromUtf8(chat_protocol::write_rooms(now, true)));
    client.shown = now;
}

// Compared per client, not with the last broadcast: a client that arrived
// after it holds newer counts, and a departure that brings the counts back to
// the broadcast ones must still reach it.
void ChatServer::send_rooms_where_changed()
{
    // The others hear of a change here too, so a crowd arriving at once
    // costs them one message per period as well.
    if (link_ && local_counts() != published_)
        publish_counts();
    const QList<int> now = counts();
    QString text;
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (it->shown == now)
            continue;
        if (text.isEmpty())
            text = QString::fromUtf8(chat_protocol::write_rooms(now, true));
        it.key()->sendTextMessage(text);
        it->shown = now;
    }
}

QList<int> ChatServer::local_counts() const
{
    QList<int> result;
    for (const QSet<QWebSocket*>& room : members_)
        result << static_cast<int>(room.size());
    return result;
}

QList<int> ChatServer::counts() const
{
    QList<int> result = local_counts();
    const QList<int>& others = others_.sum();
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] += others.at(i);
    return result;
}
