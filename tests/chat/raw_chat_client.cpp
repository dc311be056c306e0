// SPDX-License-Identifier: GPL-3.0-or-later
#include "raw_chat_client.h"

#include <QSslConfiguration>
#include <QUrl>

// Wraps one WebSocket whose signals fill a list of text frames and set a flag on disconnection;
// the queries only read that state, so the event loop must run between sending and checking. The
// extra authority is installed here, before any connection is opened.
RawChatClient::RawChatClient(const QString& ca_file, QObject* parent) : QObject(parent)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(ca_file);
    socket_.setSslConfiguration(config);
    connect(&socket_, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { received_ << text; });
    connect(&socket_, &QWebSocket::disconnected, this, [this] { disconnected_ = true; });
}

void RawChatClient::open(quint16 port)
{
    socket_.open(QUrl(QStringLiteral("wss://localhost:%1/").arg(port)));
}

void RawChatClient::send(const QByteArray& text)
{
    socket_.sendTextMessage(QString::fromUtf8(text));
}

void RawChatClient::send_binary(const QByteArray& bytes)
{
    socket_.sendBinaryMessage(bytes);
}

QStringList RawChatClient::relayed() const
{
    QStringList result;
    // Rooms messages are recognised by their exact opening bytes, including the space after the
    // colon; other spacing would count as relayed.
    for (const QString& text : received_)
        if (!text.startsWith(QLatin1String("{\"type\": \"rooms\"")))
            result << text;
    return result;
}

QString RawChatClient::last_rooms() const
{
    for (auto it = received_.crbegin(); it != received_.crend(); ++it)
        if (it->startsWith(QLatin1String("{\"type\": \"rooms\"")))
            return *it;
    return QString();
}
