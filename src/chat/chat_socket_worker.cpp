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
                                   std::shared_ptr<std::atomic<qint64>> pending_bytes)
    : options_(std::move(options)), pending_bytes_(std::move(pending_bytes)),
      silence_(options_.server_silence_ms / 1000.0)
{
}

ChatSocketWorker::~ChatSocketWorker()
{
    if (!socket_)
        return;
    disconnect(socket_, nullptr, this, nullptr);
    // abort() drops the TCP connection at once: no closing handshake, no TLS
    // close_notify, and the socket's own destructor then has nothing to send.
    socket_->abort();
    delete socket_;
}

void ChatSocketWorker::run()
{
    if (retry_timer_)
        return;
    retry_timer_ = new QTimer(this);
    retry_timer_->setSingleShot(true);
    connect(retry_timer_, &QTimer::timeout, this, &ChatSocketWorker::attempt);
    open_timer_ = new QTimer(this);
    open_timer_->setSingleShot(true);
    connect(open_timer_, &QTimer::timeout, this, [this] { fail(); });
    silence_timer_ = new QTimer(this);
    silence_timer_->setSingleShot(true);
    connect(silence_timer_, &QTimer::timeout, this, [this] {
        if (silence_.dead(clock_.now()))
            fail(QWebSocketProtocol::CloseCodeGoingAway);
        else
            arm_silence_timer();
    });
    attempt();
}

void ChatSocketWorker::send(const QByteArray& message)
{
    if (!online_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    ledger_.sent(message.size());
    socket_->sendTextMessage(QString::fromUtf8(message));
}

void ChatSocketWorker::send_cw(const chat_protocol::OutgoingCw& cw)
{
    if (!online_ || !socket_)
        return;
    chat_protocol::CwTiming timing;
    if (timing_) {
        timing.seq = ++seq_;
        timing.t_ms = cw.t_ms;
    }
    send(chat_protocol::write_cw(cw.client_id, cw.nick, cw.room, cw.symbol, cw.wpm, timing));
}

void ChatSocketWorker::close_current()
{
    if (online_ && socket_)
        socket_->close(QWebSocketProtocol::CloseCodeNormal);
}

void ChatSocketWorker::attempt()
{
    attempt_running_ = true;
    timing_ = false;
    seq_ = 0;
    ledger_.reset();
    silence_.reset();
    emit status_changed(QStringLiteral("connecting"));
    const QUrl url = options_.urls.value(next_url_);
    next_url_ = options_.urls.isEmpty() ? 0 : (next_url_ + 1) % options_.urls.size();
    // Only TLS: a ws:// address (or a broken one) would talk in the clear,
    // so it fails like an unreachable server, every 2 s.
    if (!url.isValid() || url.scheme() != QLatin1String("wss")) {
        fail();
        return;
    }
    socket_ = make_socket();
    open_timer_->start(options_.open_timeout_ms);
    socket_->open(url);
}

QWebSocket* ChatSocketWorker::make_socket()
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Over-size messages make Qt close the connection (code 1009), which then
    // takes the ordinary failure path through disconnected.
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(options_.max_message_bytes));
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(options_.max_message_bytes));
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
    if (!options_.ca_file.isEmpty() && QFileInfo::exists(options_.ca_file))
        config.addCaCertificates(options_.ca_file, QSsl::Pem);
    return config;
}

void ChatSocketWorker::on_connected()
{
    open_timer_->stop();
    set_socket_options();
    // Only from here: the opening handshake's bytes are not frames.
    connect(socket_, &QWebSocket::bytesWritten, this, &ChatSocketWorker::on_written);
    online_ = true;
    emit status_changed(QStringLiteral("online"));
    emit notice(QStringLiteral("connected_server"));
}

void ChatSocketWorker::set_socket_options()
{
    // QWebSocket has no socket options; its TCP socket is its child.
    auto* tcp = socket_->findChild<QAbstractSocket*>();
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
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &options_.keepalive_idle_s,
               sizeof options_.keepalive_idle_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &options_.keepalive_interval_s,
               sizeof options_.keepalive_interval_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &options_.keepalive_count,
               sizeof options_.keepalive_count);
}

void ChatSocketWorker::heard()
{
    silence_.heard(clock_.now());
}

void ChatSocketWorker::on_written(qint64 bytes)
{
    if (!ledger_.written(bytes))
        return;
    // Qt answered a ping: from now on this server's silence means something.
    const bool was_armed = silence_.deadline().has_value();
    silence_.pinged(clock_.now());
    if (!was_armed)
        arm_silence_timer();
}

void ChatSocketWorker::arm_silence_timer()
{
    const std::optional<double> deadline = silence_.deadline();
    if (!deadline || !attempt_running_)
        return;
    // Looked at again when the deadline comes; heard frames move it later,
    // and the timer then simply sleeps again until the new one.
    const double wait_s = std::max(0.0, *deadline - clock_.now());
    silence_timer_->start(static_cast<int>(std::ceil(wait_s * 1000)));
}

void ChatSocketWorker::on_frame(const QByteArray& frame, bool binary)
{
    const chat_protocol::Incoming message =
        chat_protocol::read_frame(frame, binary, options_.client_id);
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
        timing_ = true;
    const qint64 bytes = frame.size();
    // The GUI thread is that far behind: rather than queue without end, the
    // connection fails and the loop makes a new one 2 s later.
    if (pending_bytes_->load() + bytes > options_.max_pending_bytes) {
        fail(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    pending_bytes_->fetch_add(bytes);
    emit message_received(message, bytes);
}

void ChatSocketWorker::fail(QWebSocketProtocol::CloseCode code)
{
    if (!attempt_running_)
        return;
    attempt_running_ = false;
    online_ = false;
    open_timer_->stop();
    silence_timer_->stop();
    emit status_changed(QStringLiteral("offline"));
    emit notice(QStringLiteral("server_disconnected"));
    release_socket(code);
    retry_timer_->start(options_.retry_ms);
}

void ChatSocketWorker::release_socket(QWebSocketProtocol::CloseCode code)
{
    if (!socket_)
        return;
    QWebSocket* socket = std::exchange(socket_, nullptr);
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
