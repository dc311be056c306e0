// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebSocketServer>

class QWebSocket;
class TestCertificate;

// A bare wss:// server that plays the chat server's part word for word: it
// records every text frame a client sends and sends whatever frames the test
// gives it, good or bad, to the client that connected last.
class ChatTestPeer final : public QObject {
    Q_OBJECT
  public:
    explicit ChatTestPeer(const TestCertificate& certificate, QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    void close();
    quint16 port() const { return port_; }

    int connections() const { return connections_; }
    bool client_connected() const;
    const QStringList& received() const { return received_; }

    void send_text(const QString& text);
    void send_binary(const QByteArray& bytes);

  private:
    void accept_pending();

    QWebSocketServer server_;
    QPointer<QWebSocket> client_;
    QStringList received_;
    int connections_ = 0;
    quint16 port_ = 0;
};
