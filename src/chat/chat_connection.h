// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_transport.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class ChatSocketWorker;
class IncomingQueue;
class QSettings;
class QThread;

// The chat's connection to the server, on a network thread of its own that
// lives as long as this object. The connect loop runs there for ever:
// "connecting", open over TLS with the certificate and host name verified,
// "online" + notice "connected_server", read frames, and after any failure
// "offline" + notice "server_disconnected", 2 s, again. Everything reaches
// the GUI thread as queued signals, in the order produced.
//
// Created and called on the GUI thread. Destroying it stops the network
// thread without sending anything.
class ChatConnection final : public ChatTransport {
    Q_OBJECT
  public:
    struct Options {
        // wss://host:port/, one or more: each attempt takes the next in turn,
        // so a client whose server is lost comes back through another.
        QList<QUrl> urls;
        QString ca_file;     // PEM certificates trusted besides the system's; may be empty
        QString client_id;   // to recognise our own cw messages
        int retry_ms = 2000; // wait after a failure
        qint64 max_message_bytes = qint64{64} * 1024;
        int open_timeout_ms = 10000; // a server that never finishes the handshake
        // Received messages handed to the GUI thread and not yet applied
        // there, counted by the size of their frames. A server that sends
        // faster than the GUI thread can show would otherwise fill the memory
        // with waiting messages and leave the window behind by seconds; past
        // this bound the connection fails like any other and is made afresh.
        qint64 max_pending_bytes = qint64{256} * 1024;
        // Once the server has pinged on a connection, this long without any
        // frame from it fails the connection: a server host that vanished or
        // a server that stopped sends no FIN, and TCP alone would wait for
        // minutes (or, for a stopped process whose kernel still answers,
        // for ever).
        int server_silence_ms = 25000;
        // TCP keep-alive on the socket: a vanished network or host fails the
        // connection after idle + count x interval seconds (25 s).
        int keepalive_idle_s = 10;
        int keepalive_interval_s = 5;
        int keepalive_count = 3;
    };

    // The server address and trust from the main settings store:
    // "chat_server_url" (absent or blank: wss://localhost:8765/; several
    // addresses separated by commas are tried in turn) and
    // "chat_ca_file" (absent: kestrun-chat-ca.pem beside the program; blank:
    // the system's certificates only). A CA file that does not exist is
    // skipped at each attempt, so one put in place later is picked up.
    static Options options_from_settings(const QSettings& settings, const QString& client_id);

    explicit ChatConnection(Options options, QObject* parent = nullptr);
    ~ChatConnection() override;

    void start() override;
    void send_json(const QByteArray& message) override;
    void send_cw(const chat_protocol::OutgoingCw& cw) override;
    void manual_reconnect() override;

  private:
    // Messages read and not yet applied; shared with the worker, which may
    // outlive this object by a moment.
    std::shared_ptr<IncomingQueue> incoming;
    std::unique_ptr<QThread> network_thread;
    // Lives on network_thread and is deleted there when the thread finishes.
    ChatSocketWorker* socket_worker;
};
