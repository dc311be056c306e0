// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_chat_server.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <cstdio>

// Loads one TLS setup from the certificate and key files and gives it to every socket it accepts.
// Each new descriptor becomes a server-side encrypted socket handed to a HostileConnection, which
// plays the case picked by the connection's number and whose log lines are printed here.
HostileChatServer::HostileChatServer(const QString& cert_file, const QString& key_file,
                                     QStringList cases, HostileConnection::Options options,
                                     QObject* parent)
    : QTcpServer(parent), tls_(QSslConfiguration::defaultConfiguration()), cases_(std::move(cases)),
      options_(options)
{
    QFile key(key_file);
    key.open(QIODevice::ReadOnly);
    tls_.setLocalCertificateChain(QSslCertificate::fromPath(cert_file));
    tls_.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    tls_.setPeerVerifyMode(QSslSocket::VerifyNone);
}

void HostileChatServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(tls_);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const int number = ++connections_;
    // Numbers start at 1: with two cases, connections 1 and 2 take entries 0 and 1, and the third
    // gets "good".
    const QString name = number <= cases_.size() ? cases_.at(number - 1) : QStringLiteral("good");
    auto* connection = new HostileConnection(socket, number, name, options_, this);
    connect(connection, &HostileConnection::log_line, this, [](const QByteArray& line) {
        std::printf("%s\n", line.constData());
        // Flushed line by line, since output to a pipe would otherwise sit in a buffer.
        std::fflush(stdout);
    });
    socket->startServerEncryption();
}
