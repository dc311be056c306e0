// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_test_peer.h"

#include "test_certificate.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>

// Runs a TLS WebSocket server on loopback for tests. The constructor loads certificate and key,
// listen opens the port, and accept_pending makes the newest client the target of the send
// methods, while text from every accepted client gathers in one list.
ChatTestPeer::ChatTestPeer(const TestCertificate& certificate, QObject* parent)
    : QObject(parent), server_(QStringLiteral("test peer"), QWebSocketServer::SecureMode)
{
    QFile key(certificate.key_file());
    key.open(QIODevice::ReadOnly);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(QSslCertificate::fromPath(certificate.cert_file()));
    config.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(config);
    connect(&server_, &QWebSocketServer::newConnection, this, &ChatTestPeer::accept_pending);
}

bool ChatTestPeer::listen(quint16 port)
{
    if (!server_.listen(QHostAddress::LocalHost, port))
        return false;
    // With port 0 the system picks a free port, so the real number is read back. It outlives
    // close, so a test can listen on it again.
    port_ = server_.serverPort();
    return true;
}

void ChatTestPeer::close()
{
    server_.close();
    // Closing the server only ends listening; an accepted socket stays open until aborted.
    if (client_)
        client_->abort();
}

bool ChatTestPeer::client_connected() const
{
    return client_ && client_->state() == QAbstractSocket::ConnectedState;
}

void ChatTestPeer::send_text(const QString& text)
{
    if (client_)
        client_->sendTextMessage(text);
}

void ChatTestPeer::send_binary(const QByteArray& bytes)
{
    if (client_)
        client_->sendBinaryMessage(bytes);
}

void ChatTestPeer::accept_pending()
{
    while (server_.hasPendingConnections()) {
        QWebSocket* socket = server_.nextPendingConnection();
        socket->setParent(this);
        ++connections_;
        client_ = socket;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this](const QString& text) { received_ << text; });
        // client_ is a QPointer and becomes null when its socket is deleted, which the checks
        // before sending rely on.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    }
}
