// SPDX-License-Identifier: GPL-3.0-or-later
#include "connection_gate.h"

#include <QSslSocket>
#include <QWebSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <iterator>

namespace {

constexpr double LOG_PERIOD_S = 60.0;
constexpr int RESUME_AFTER_MS = 100;
const char* const DEADLINE = "handshake deadline";

QString shown(const QHostAddress& key)
{
    return key.protocol() == QAbstractSocket::IPv6Protocol ? key.toString() + QStringLiteral("/64")
                                                           : key.toString();
}

} // namespace

ConnectionGate::ConnectionGate(Limits accept_limits, const Clock& time_source, QObject* parent)
    : QTcpServer(parent), limits(accept_limits), clock(time_source)
{
    // Accepting stops when the process runs out of descriptors, and Qt
    // leaves it stopped: the server would hear no one again. Try again
    // shortly, once the connections that time out have given some back.
    resume_timer.setSingleShot(true);
    connect(&resume_timer, &QTimer::timeout, this, &QTcpServer::resumeAccepting);
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        log_once_a_minute(QStringLiteral("accept"),
                          QStringLiteral("cannot accept connections: ") + errorString());
        resume_timer.start(RESUME_AFTER_MS);
    });
}

namespace {

// The address in the form bind() takes; its length, or 0 for neither IPv4
// nor IPv6.
socklen_t socket_address(const QHostAddress& address, quint16 port, sockaddr_storage* out)
{
    *out = {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(out);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof(sockaddr_in);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
        v6->sin6_scope_id = address.scopeId().toUInt();
        return sizeof(sockaddr_in6);
    }
    return 0;
}

QString system_error(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

// Qt's listen() cannot set SO_REUSEPORT before bind(), so the socket is made
// here and handed to Qt listening.
bool ConnectionGate::listen_sharing_port(const QHostAddress& address, quint16 port, QString* error)
{
    sockaddr_storage where{};
    const socklen_t length = socket_address(address, port, &where);
    if (length == 0) {
        *error = QStringLiteral("not an IPv4 or IPv6 address: ") + address.toString();
        return false;
    }
    const int fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = system_error("socket");
        return false;
    }
    const int on = 1;
    const char* failed = nullptr;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        failed = "SO_REUSEADDR";
    else if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
        failed = "SO_REUSEPORT";
    else if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0)
        failed = "bind";
    else if (::listen(fd, SOMAXCONN) != 0)
        failed = "listen";
    if (failed) {
        *error = system_error(failed);
        ::close(fd);
        return false;
    }
    if (!setSocketDescriptor(fd)) {
        *error = errorString();
        ::close(fd);
        return false;
    }
    return true;
}

ConnectionGate::~ConnectionGate()
{
    close();
    close_handshakes();
}

QHostAddress ConnectionGate::address_key(const QHostAddress& address)
{
    bool is_v4 = false;
    const quint32 v4 = address.toIPv4Address(&is_v4);
    if (is_v4)
        return QHostAddress(v4);
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes);
}

int ConnectionGate::connections_from(const QHostAddress& address) const
{
    return per_address.value(address_key(address));
}

void ConnectionGate::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        return;
    }
    const QHostAddress key = address_key(socket->peerAddress());
    if (per_address.value(key) >= limits.max_per_address)
        refuse(socket, key);
    else
        admit(socket, key);
}

// Closed at once, before TLS: refusing costs no more than accepting.
void ConnectionGate::refuse(QSslSocket* socket, const QHostAddress& key)
{
    log_once_a_minute(shown(key), QStringLiteral("refusing connections from %1: %2 already open")
                                      .arg(shown(key))
                                      .arg(limits.max_per_address));
    socket->abort();
    delete socket;
}

void ConnectionGate::admit(QSslSocket* socket, const QHostAddress& key)
{
    ++per_address[key];
    counted.insert(socket, key);
    count_until_closed(socket);
    // Symbols are small frames a few tens of milliseconds apart, and their
    // timing is the message: with Nagle's algorithm a frame waits for the ACK
    // of the one before, which a receiving client delays by up to 40 ms.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    if (handshaking.size() >= limits.max_handshakes) {
        // The oldest has had the most time: a client still behind it is
        // slow or not a client, and dropping it is what keeps the newest
        // arrivals, the real clients among them, from ever being shut out.
        log_once_a_minute(QStringLiteral("handshakes"),
                          QStringLiteral("%1 handshakes at once: dropping the oldest")
                              .arg(limits.max_handshakes));
        handshaking.first()->abort();
    }
    handshaking.append(socket);
    auto* deadline = new QTimer(socket);
    deadline->setObjectName(QLatin1String(DEADLINE));
    deadline->setSingleShot(true);
    // A coarse timer may fire up to 5 % late, a quarter of a second here.
    deadline->setTimerType(Qt::PreciseTimer);
    connect(deadline, &QTimer::timeout, socket, &QAbstractSocket::abort);
    deadline->start(limits.handshake_timeout_ms);

    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        forget(socket);
        socket->deleteLater();
    });

    connect(socket, &QSslSocket::encrypted, this, [this, socket] { on_encrypted(socket); });
    socket->setSslConfiguration(tls);
    socket->startServerEncryption();
}

// The place is given back as soon as the connection is closed, or else when
// the socket is deleted, whoever does that (this gate, the WebSocket server
// during the upgrade, or after the client's WebSocket).
void ConnectionGate::count_until_closed(QSslSocket* socket)
{
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { release(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { release(socket); });
}

void ConnectionGate::release(QSslSocket* socket)
{
    const auto entry = counted.constFind(socket);
    if (entry == counted.constEnd())
        return;
    const auto it = per_address.find(*entry);
    counted.erase(entry);
    if (it != per_address.end() && --*it <= 0)
        per_address.erase(it);
}

void ConnectionGate::on_encrypted(QSslSocket* socket)
{
    // The upgrade request is read by the WebSocket server, which buffers up
    // to 800 KiB of header lines: far more than any client sends.
    emit encrypted(socket);
    // Closed from the event loop, after the WebSocket server (connected
    // first) has looked at what came: it would look at a closed socket
    // otherwise.
    connect(socket, &QIODevice::readyRead, this, [socket] {
        if (socket->bytesAvailable() <= MAX_UPGRADE_BYTES)
            return;
        disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        QMetaObject::invokeMethod(socket, &QAbstractSocket::abort, Qt::QueuedConnection);
    });
}

QSslSocket* ConnectionGate::upgraded(const QWebSocket& web_socket)
{
    for (QSslSocket* socket : std::as_const(handshaking)) {
        if (socket->peerPort() != web_socket.peerPort() ||
            socket->localPort() != web_socket.localPort() ||
            socket->peerAddress() != web_socket.peerAddress())
            continue;
        forget(socket);
        delete socket->findChild<QTimer*>(QLatin1String(DEADLINE), Qt::FindDirectChildrenOnly);
        // From now on the WebSocket drives the socket; only the count stays.
        disconnect(socket, nullptr, this, nullptr);
        count_until_closed(socket);
        // The WebSocket neither owns nor deletes the socket it was made
        // from, and uses it until its own end: the socket goes after it.
        connect(&web_socket, &QObject::destroyed, socket, &QObject::deleteLater);
        return socket;
    }
    return nullptr;
}

void ConnectionGate::forget(QSslSocket* socket)
{
    handshaking.removeOne(socket);
}

void ConnectionGate::close_handshakes()
{
    const QList<QSslSocket*> open = handshaking;
    for (QSslSocket* socket : open)
        socket->abort();
}

void ConnectionGate::log_once_a_minute(const QString& key, const QString& text)
{
    const double now = clock.now();
    const auto it = last_logged.constFind(key);
    if (it != last_logged.constEnd() && now - *it < LOG_PERIOD_S)
        return;
    // Forget addresses not heard from for a minute, now and then: the table
    // stays as small as the set of addresses refused in the last minute.
    if (last_logged.size() >= prune_at) {
        for (auto entry = last_logged.begin(); entry != last_logged.end();)
            entry = now - *entry >= LOG_PERIOD_S ? last_logged.erase(entry) : std::next(entry);
        prune_at = std::max<qsizetype>(1024, 2 * last_logged.size());
    }
    last_logged.insert(key, now);
    emit notice(text);
}
