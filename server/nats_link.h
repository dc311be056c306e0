// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cluster_link.h"

#include <QList>
#include <QStringList>

#include <nats/nats.h>

#include <memory>
#include <vector>

// The link to the other instances through a NATS cluster, with the C client.
// It owns the connection and its two subscriptions: the frames relayed in
// each room ("kestrun.chat.room.<index>") and the instances' counts
// ("kestrun.chat.counts"). The client keeps the server list, fails over to
// another node when one is lost and reconnects for ever; what is published
// meanwhile waits in its reconnect buffer. The connection does not hear what
// it published itself.
//
// The client calls back on threads of its own: a message handler only copies
// the message and posts it (with any that wait behind it) to this object's
// thread, where the signals are emitted. The destructor waits until no
// handler can run any more.
class NatsLink final : public ClusterLink {
    Q_OBJECT
  public:
    struct Options {
        QStringList servers; // nats://host:port, tried in this order
        QString name = QStringLiteral("kestrun-chat-server");
        // A node that vanishes without closing the connection (a machine or
        // network lost) is noticed after this many unanswered pings.
        int ping_interval_ms = 500;
        int max_pings_out = 2;
        int reconnect_wait_ms = 100;
        // Publications kept while the connection is being made again.
        int reconnect_buffer_bytes = 8 * 1024 * 1024;
        // Connection events are printed on standard output when true.
        bool report = true;
    };

    static constexpr const char* RELAY_SUBJECTS = "kestrun.chat.room.*";
    static constexpr const char* COUNTS_SUBJECT = "kestrun.chat.counts";

    // "nats://a:4222, nats://b:4222" -> the addresses; empty when one is
    // blank or not a nats:// or tls:// address.
    static QStringList parse_servers(const QString& list);

    explicit NatsLink(Options options, QObject* parent = nullptr);
    ~NatsLink() override;

    // Connects and subscribes. The first connection is made in the background
    // when no node can be reached yet; false (with why) only for a setting
    // the client refuses.
    bool start(QString* error);

    void publish_relay(int room, const QByteArray& frame) override;
    void publish_counts(const QByteArray& payload) override;

  private:
    struct Received {
        QByteArray subject;
        QByteArray data;
    };
    struct Subscription;

    bool subscribe(const char* subject, bool relay, QString* error);
    void deliver(const QList<Received>& messages, bool relay);

    Options options;
    natsConnection* connection = nullptr;
    std::vector<std::unique_ptr<Subscription>> subscriptions;
};
