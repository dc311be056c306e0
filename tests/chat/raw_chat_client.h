// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QWebSocket>

// A bare wss:// client for the server's tests: sends exactly the frames it is
// given and records every text frame it receives, and how it was closed.
class RawChatClient final : public QObject {
    Q_OBJECT
  public:
    explicit RawChatClient(const QString& ca_file, QObject* parent = nullptr);

    void open(quint16 port);
    bool is_connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    bool was_disconnected() const { return disconnected_; }
    int close_code() const { return socket_.closeCode(); }

    void send(const QByteArray& text);
    void send_binary(const QByteArray& bytes);

    const QStringList& received() const { return received_; }
    // What was received apart from the rooms messages.
    QStringList relayed() const;
    // The latest rooms message, or empty.
    QString last_rooms() const;

  private:
    QWebSocket socket_;
    QStringList received_;
    bool disconnected_ = false;
};
