// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_connection.h"
#include "chat/chat_protocol.h"
#include "chat/client_frame_ledger.h"
#include "chat/incoming_queue.h"
#include "chat/server_silence_watch.h"
#include "common/clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QWebSocketProtocol>

#include <memory>

class QSslConfiguration;
class QTimer;
class QWebSocket;

// The network thread's half of ChatConnection. It owns the socket of the
// current attempt and the two timers (retry wait, opening limit), all made on
// the network thread, and runs the connect loop there. Every slot runs on the
// network thread; the signals are queued to the GUI thread by ChatConnection.
//
// Each attempt ends exactly once: the first of error, sslErrors,
// disconnected, the opening limit or a handling failure runs the failure
// path, which first cuts the socket off from this object so that whatever it
// reports afterwards is not seen.
class ChatSocketWorker final : public QObject {
    Q_OBJECT
  public:
    // incoming: where read messages wait for the GUI thread, which takes
    // them out when messages_waiting reaches it.
    ChatSocketWorker(ChatConnection::Options options, std::shared_ptr<IncomingQueue> incoming);
    // Drops the socket without a closing handshake: nothing is sent at exit.
    ~ChatSocketWorker() override;

    // Makes the timers and starts the first attempt (once; later calls do nothing).
    void run();
    // Writes one text frame if a connection is open; otherwise drops it.
    void send(const QByteArray& message);
    // Writes one cw, with seq and t when this connection's server announced
    // timing; otherwise drops it like send.
    void send_cw(const chat_protocol::OutgoingCw& cw);
    // Closes an open connection normally, which ends the attempt; does nothing
    // while connecting or waiting.
    void close_current();

  signals:
    void status_changed(const QString& key);
    void notice(const QString& key);
    void messages_waiting();

  private:
    void attempt();
    QWebSocket* make_socket();
    QSslConfiguration tls_configuration() const;
    void on_connected();
    void on_frame(const QByteArray& frame, bool binary);
    void set_socket_options();
    void heard();
    void on_written(qint64 bytes);
    void arm_silence_timer();
    void fail(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);
    void release_socket(QWebSocketProtocol::CloseCode code);

    const ChatConnection::Options connection_options;
    const std::shared_ptr<IncomingQueue> incoming_queue;
    QWebSocket* attempt_socket = nullptr; // the current attempt's socket, a child of this
    QTimer* retry_timer = nullptr;
    QTimer* open_timer = nullptr;
    qsizetype next_url = 0; // the address of the next attempt
    QTimer* silence_timer = nullptr;
    bool attempt_running = false;
    bool online = false;
    // Per connection: whether the server announced timing, the last seq
    // written, the pings seen through the pongs written, the silence rule.
    bool server_times_cw = false;
    qint64 last_seq = 0;
    ClientFrameLedger ledger;
    ServerSilenceWatch silence;
    SteadyClock steady_clock;
};
