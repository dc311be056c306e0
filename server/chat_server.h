// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat_rooms.h"
#include "cluster_counts.h"
#include "common/clock.h"
#include "connection_gate.h"
#include "web_socket_member.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocketServer>

#include <memory>
#include <unordered_map>

class ClusterLink;
class QSslSocket;
class QWebSocket;

// The companion chat server: wss:// on one address, every connection a member
// of one of the 20 rooms. It owns the listening socket and every client's
// socket. A new connection starts in "CW Room" and gets the member counts at
// once; join_room moves it, and a chat or cw naming another room moves it
// there first; chat and cw are relayed to every member of the room, the
// sender included; every change of the counts reaches every client as a rooms
// message. Frames that fail a check or exceed the client's rate are dropped
// without a word.
//
// Instances of a cluster meet through a ClusterLink: each relays its own
// clients' chat and cw to its own members of the room and hands the same
// frame to the link, and relays what the link brings to its own members
// alone, so every member gets one copy. Each publishes its counts when they
// change and at least every counts_publish_s; the counts shown are its own
// plus those of the others it has heard from within instance_timeout_s.
//
// Every rooms message says "timing": true: cw messages may carry seq and t,
// which are checked and relayed as they came. Clients are pinged and dropped
// when they fall silent.
class ChatServer final : public QObject {
    Q_OBJECT
  public:
    struct Options {
        QHostAddress host = QHostAddress::LocalHost;
        quint16 port = 8765; // 0: any free port
        QString cert_file;   // PEM certificate, or chain with the server's first
        QString key_file;    // PEM private key
        // Several instances on one machine share the address and port, the
        // kernel spreading the connections among them (SO_REUSEPORT).
        bool reuse_port = false;
        // Clients past their upgrade; connections still in their handshake
        // are limited apart (max_handshakes), so they can never fill this.
        int max_connections = 2000;
        // Connections from one address at once, counted from accept.
        int max_per_ip = 16;
        // TLS handshake and WebSocket upgrade, from accept, must be done
        // within this time.
        int handshake_timeout_ms = 5000;
        int max_handshakes = 256;
        double rate_per_second = 100; // messages a client may send, on average
        double burst = 100;           // and at once
        // A client that does not read what is relayed to it is dropped before
        // its backlog can exhaust the server's memory: 256 KiB is seconds of
        // a busy room, far behind for live keying.
        qint64 max_pending_bytes = qint64{256} * 1024;
        // Changes of the counts within this time share one rooms message, so
        // a crowd connecting at once costs one message per client per period
        // rather than one per client per arrival.
        int rooms_delay_ms = 200;
        double counts_publish_s = 2.0;
        double instance_timeout_s = 6.0;
        // How often the cluster's clock is looked at: the granularity of the
        // two times above.
        int cluster_tick_ms = 500;
        // Every client is pinged this often, and dropped once it has sent
        // nothing, not even a pong, for idle_limit_ms: a host that vanished
        // (or a program that stopped) sends no FIN, and would otherwise hold
        // its place in the counts and its socket for ever.
        int ping_interval_ms = 10000;
        int idle_limit_ms = 30000;
    };

    // clock: for the rate limit and the cluster's times; nullptr means the
    // monotonic clock. link: the other instances (not owned); nullptr means
    // this server runs alone.
    explicit ChatServer(Options options, const Clock* clock = nullptr, ClusterLink* link = nullptr,
                        QObject* parent = nullptr);
    ~ChatServer() override;

    // Loads the certificate and key and starts listening; on failure says why.
    bool listen(QString* error);
    // Stops listening and closes every client's connection.
    void close();
    quint16 port() const;
    int client_count() const;

    // Connections from this address (counted from accept) at the moment.
    int connections_from(const QHostAddress& address) const;
    int handshake_count() const;

  signals:
    void client_count_changed(int count);
    // A line for the server's log (refused connections and the like).
    void notice(const QString& text);

  private:
    bool load_tls(QString* error);
    void accept_pending();
    void accept(QWebSocket* socket, QSslSocket* tls);
    void on_text(QWebSocket* socket, const QString& text);
    void on_disconnected(QWebSocket* socket);
    void heard(QWebSocket* socket);
    void ping_all();
    void drop_silent();
    void on_link_relay(int room, const QByteArray& frame);
    void on_link_counts(const QByteArray& payload);
    void cluster_tick();
    void publish_counts();
    void others_changed();
    void counts_changed();
    void send_rooms_where_changed();

    Options options;
    SteadyClock steady;
    const Clock& clock;
    ConnectionGate gate;
    // Runs only the upgrade on sockets the gate hands it; TLS is the gate's.
    QWebSocketServer server;
    std::unordered_map<QWebSocket*, std::unique_ptr<WebSocketMember>> clients;
    ChatRooms rooms;
    QTimer rooms_timer;
    ClusterLink* link;
    const QString instance_id;
    ClusterCounts others;
    QList<int> published;
    double published_at = 0;
    QTimer cluster_timer;
    QTimer ping_timer;
    QTimer idle_timer;
};
