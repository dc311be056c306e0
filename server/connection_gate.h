// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/clock.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

class QSslSocket;
class QWebSocket;

// The server's front door. It accepts every TCP connection itself, so a
// connection is counted and timed from the moment it is accepted, before a
// single byte of TLS: a stranger who opens connections and never speaks
// holds a few descriptors for a few seconds, not the server. It owns each
// socket until TLS is done, hands it on for the WebSocket upgrade, and keeps
// its clock running until the upgrade is reported; a connection counts
// against its address until its socket is gone.
class ConnectionGate final : public QTcpServer {
    Q_OBJECT
  public:
    struct Limits {
        // Connections from one address at once, at any stage.
        int max_per_address = 16;
        // Connections still in their TLS handshake or WebSocket upgrade, from
        // all addresses; when full, the oldest of them makes room.
        int max_handshakes = 256;
        // Time from accept to a finished upgrade.
        int handshake_timeout_ms = 5000;
    };

    // Bytes a client may send before its upgrade is done: a real upgrade
    // request is well under 1 KiB.
    static constexpr qint64 MAX_UPGRADE_BYTES = qint64{16} * 1024;

    ConnectionGate(Limits limits, const Clock& clock, QObject* parent = nullptr);
    ~ConnectionGate() override;

    void set_tls(const QSslConfiguration& config) { tls = config; }
    // Listens like listen(), but on a port that other processes of the same
    // user may listen on too (SO_REUSEPORT): the kernel spreads the
    // connections among them. On failure, says why.
    bool listen_sharing_port(const QHostAddress& address, quint16 port, QString* error);
    // The upgrade of this WebSocket's connection is done: its clock stops.
    // Returns the TLS socket beneath it (nullptr if it is not one of ours).
    QSslSocket* upgraded(const QWebSocket& socket);
    // Closes every connection that is not upgraded yet.
    void close_handshakes();

    int handshakes() const { return static_cast<int>(handshaking.size()); }
    int connections_from(const QHostAddress& address) const;

    // What the per-address limit counts: an IPv4 address (also when it
    // comes mapped into IPv6), or the /64 an IPv6 address belongs to, since
    // one IPv6 host usually holds a whole /64.
    static QHostAddress address_key(const QHostAddress& address);

  signals:
    // TLS is done; the WebSocket upgrade is for the receiver to run.
    void encrypted(QSslSocket* socket);
    // One line for the server's log.
    void notice(const QString& text);

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    void refuse(QSslSocket* socket, const QHostAddress& key);
    void admit(QSslSocket* socket, const QHostAddress& key);
    void count_until_closed(QSslSocket* socket);
    void release(QSslSocket* socket);
    void on_encrypted(QSslSocket* socket);
    void forget(QSslSocket* socket);
    void log_once_a_minute(const QString& key, const QString& text);

    Limits limits;
    const Clock& clock;
    QSslConfiguration tls;
    QHash<QHostAddress, int> per_address;
    QHash<QSslSocket*, QHostAddress> counted; // the connections in per_address
    QList<QSslSocket*> handshaking;           // oldest first
    QHash<QString, double> last_logged;       // when each key was last logged
    qsizetype prune_at = 1024;
    QTimer resume_timer;
};
