#pragma once

#include "chat/chat_transport.h"

#include <QString>
#include <QUrl>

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
        QUrl url;               // wss://host:port/
        QString ca_file;        // PEM certificates trusted besides the system's; may be empty
        QString client_id;      // to recognise our own cw messages
        int retry_ms = 2000;    // wait after a failure
        qint64 max_message_bytes = 64 * 1024;
    };

    explicit ChatConnection(Options options, QObject* parent = nullptr);
    ~ChatConnection() override;

    void start() override;
    void send_json(const QByteArray& message) override;
    void manual_reconnect() override;
};
