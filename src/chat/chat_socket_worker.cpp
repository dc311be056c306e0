// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_socket_worker.h"

#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QWebSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <utility>

ChatSocketWorker::ChatSocketWorker(ChatConnection::Options options,
                                   std::shared_ptr<IncomingQueue> incoming)
    : connection_options(std::move(options)), incoming_queue(std::move(incoming)),
      silence(connection_options.server_silence_ms / 1000.0)
{
}

ChatSocketWorker::~ChatSocketWorker()
{
    if (!attempt_socket)
        return;
    disconnect(attempt_socket, nullptr, this, nullptr);
    // abort() drops the TCP connection at once: no closing handshake, no TLS
    // close_notify, and the socket's own destructor then has nothing to send.
    attempt_socket->abort();
    delete attempt_socket;
}

void ChatSocketWorker::run()
{
    if (retry_timer)
        return;
    retry_timer = new QTimer(this);
    retry_timer->setSingleShot(true);
    connect(retry_timer, &QTimer::timeout, this, &ChatSocketWorker::attempt);
    open_timer = new QTimer(this);
    open_timer->setSingleShot(true);
    connect(open_timer, &QTimer::timeout, this, [this] { fail(); });
    silence_timer = new QTimer(this);
    silence_timer->setSingleShot(true);
    connect(silence_timer, &QTimer::timeout, this, [this] {
        if (silence.dead(steady_clock.now()))
            fail(QWebSocketProtocol::CloseCodeGoingAway);
        else
            arm_silence_timer();
    });
    attempt();
}

void ChatSocketWorker::send(const QByteArray& message)
{
    if (!online || !attempt_socket || attempt_socket->state() != QAbstractSocket::ConnectedState)
        return;
    ledger.sent(message.size());
    attempt_socket->sendTextMessage(QString::fromUtf8(message));
}

void ChatSocketWorker::send_cw(const chat_protocol::OutgoingCw& cw)
{
    if (!online || !attempt_socket)
        return;
    chat_protocol::CwTiming timing;
    if (server_times_cw) {
        timing.seq = ++last_seq;
        timing.t_ms = cw.t_ms;
    }
    send(chat_protocol::write_cw(cw.client_id, cw.nick, cw.room, cw.symbol, cw.wpm, timing));
}

void ChatSocketWorker::close_current()
{
    if (online && attempt_socket)
        attempt_socket->close(QWebSocketProtocol::CloseCodeNormal);
}

void ChatSocketWorker::attempt()
{
    attempt_running = true;
    server_times_cw = false;
    last_seq = 0;
    ledger.reset();
    silence.reset();
    emit status_changed(QStringLiteral("connecting"));
    const QUrl url = connection_options.urls.value(next_url);
    next_url =
        connection_options.urls.isEmpty() ? 0 : (next_url + 1) % connection_options.urls.size();
    // Only TLS: a ws:// address (or a broken one) would talk in the clear,
    // so it fails like an unreachable server, every 2 s.
    if (!url.isValid() || url.scheme() != QLatin1String("wss")) {
        fail();
        return;
    }
    attempt_socket = make_socket();
    open_timer->start(connection_options.open_timeout_ms);
    attempt_socket->open(url);
}

QWebSocket* ChatSocketWorker::make_socket()
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Over-size messages make Qt close the connection (code 1009), which then
    // takes the ordinary failure path through disconnected.
    socket->setMaxAllowedIncomingMessageSize(
        static_cast<quint64>(connection_options.max_message_bytes));
    socket->setMaxAllowedIncomingFrameSize(
        static_cast<quint64>(connection_options.max_message_bytes));
    // open() copies the TLS configuration, so it has to be in place first.
    socket->setSslConfiguration(tls_configuration());
    connect(socket, &QWebSocket::connected, this, &ChatSocketWorker::on_connected);
    connect(socket, &QWebSocket::disconnected, this, [this] { fail(); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { fail(); });
    // Never ignored: a certificate that does not verify is a failed attempt.
    connect(socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError>&) { fail(); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { on_frame(text.toUtf8(), false); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& bytes) { on_frame(bytes, true); });
    return socket;
}

QSslConfiguration ChatSocketWorker::tls_configuration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!connection_options.ca_file.isEmpty() && QFileInfo::exists(connection_options.ca_file))
        config.addCaCertificates(connection_options.ca_file, QSsl::Pem);
    return config;
}

void ChatSocketWorker::on_connected()
{
    open_timer->stop();
    set_socket_options();
    // Only from here: the opening handshake's bytes are not frames.
    connect(attempt_socket, &QWebSocket::bytesWritten, this, &ChatSocketWorker::on_written);
    online = true;
    emit status_changed(QStringLiteral("online"));
    emit notice(QStringLiteral("connected_server"));
}

void ChatSocketWorker::set_socket_options()
{
    // QWebSocket has no socket options; its TCP socket is its child.
    auto* tcp = attempt_socket->findChild<QAbstractSocket*>();
    if (!tcp)
        return;
    // Symbols are small frames whose timing is the message: send each at
    // once rather than after the ACK of the one before (Nagle).
    tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Any bytes from the server are a frame or part of one: the link lives.
    connect(tcp, &QIODevice::readyRead, this, &ChatSocketWorker::heard);
    const int fd = static_cast<int>(tcp->socketDescriptor());
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &connection_options.keepalive_idle_s,
               sizeof connection_options.keepalive_idle_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &connection_options.keepalive_interval_s,
               sizeof connection_options.keepalive_interval_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &connection_options.keepalive_count,
               sizeof connection_options.keepalive_count);
}

void ChatSocketWorker::heard()
{
    silence.heard(steady_clock.now());
}

void ChatSocketWorker::on_written(qint64 bytes)
{
    if (!ledger.written(bytes))
        return;
    // Qt answered a ping: from now on this server's silence means something.
    const bool was_armed = silence.deadline().has_value();
    silence.pinged(steady_clock.now());
    if (!was_armed)
        arm_silence_timer();
}

void ChatSocketWorker::arm_silence_timer()
{
    const std::optional<double> deadline = silence.deadline();
    if (!deadline || !attempt_running)
        return;
    // Looked at again when the deadline comes; heard frames move it later,
    // and the timer then simply sleeps again until the new one.
    const double wait_s = std::max(0.0, *deadline - steady_clock.now());
    silence_timer->start(static_cast<int>(std::ceil(wait_s * 1000)));
}

void ChatSocketWorker::on_frame(const QByteArray& frame, bool binary)
{
    const chat_protocol::Incoming message =
        chat_protocol::read_frame(frame, binary, connection_options.client_id);
    switch (message.kind) {
    case chat_protocol::Incoming::Kind::Ignored:
        return;
    case chat_protocol::Incoming::Kind::Failure:
        fail(QWebSocketProtocol::CloseCodeProtocolError);
        return;
    default:
        break;
    }
    if (message.kind == chat_protocol::Incoming::Kind::Rooms && message.timing)
        server_times_cw = true;
    const qint64 bytes = frame.size();
    // The GUI thread is that far behind: rather than queue without end, the
    // connection fails and the loop makes a new one 2 s later.
    if (!incoming_queue->push(message, bytes, connection_options.max_pending_bytes)) {
        fail(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    emit messages_waiting();
}

void ChatSocketWorker::fail(QWebSocketProtocol::CloseCode code)
{
    if (!attempt_running)
        return;
    attempt_running = false;
    online = false;
    open_timer->stop();
    silence_timer->stop();
    emit status_changed(QStringLiteral("offline"));
    emit notice(QStringLiteral("server_disconnected"));
    release_socket(code);
    retry_timer->start(connection_options.retry_ms);
}

void ChatSocketWorker::release_socket(QWebSocketProtocol::CloseCode code)
{
    if (!attempt_socket)
        return;
    QWebSocket* socket = std::exchange(attempt_socket, nullptr);
    // Cut off first: what the socket reports while it closes (disconnected,
    // more frames already read) belongs to the attempt that just ended.
    disconnect(socket, nullptr, this, nullptr);
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->close(code);
    else
        socket->abort();
    // Not deleted here: this may run inside one of the socket's own signals.
    socket->deleteLater();
}
