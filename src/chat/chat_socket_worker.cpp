#include "chat/chat_socket_worker.h"

#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QWebSocket>

#include <utility>

ChatSocketWorker::ChatSocketWorker(ChatConnection::Options options,
                                   std::shared_ptr<std::atomic<qint64>> pending_bytes)
    : options_(std::move(options)), pending_bytes_(std::move(pending_bytes))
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
    attempt();
}

void ChatSocketWorker::send(const QByteArray& message)
{
    if (online_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState)
        socket_->sendTextMessage(QString::fromUtf8(message));
}

void ChatSocketWorker::close_current()
{
    if (online_ && socket_)
        socket_->close(QWebSocketProtocol::CloseCodeNormal);
}

void ChatSocketWorker::attempt()
{
    attempt_running_ = true;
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
    // Symbols are small frames whose timing is the message: send each at
    // once rather than after the ACK of the one before (Nagle). QWebSocket
    // has no socket options; its TCP socket is its child.
    if (auto* tcp = socket_->findChild<QAbstractSocket*>())
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    online_ = true;
    emit status_changed(QStringLiteral("online"));
    emit notice(QStringLiteral("connected_server"));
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
