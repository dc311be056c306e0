// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cluster_link.h"

#include <QByteArrayList>
#include <QList>
#include <QPointer>

// Chat server instances joined in one process, for the server's tests: what
// one link publishes reaches every link joined to it (queued, like a bus),
// never itself. It keeps what it published; cut() makes it fall silent both
// ways, as an instance whose process was killed.
class MemoryLink final : public ClusterLink {
    Q_OBJECT
  public:
    using ClusterLink::ClusterLink;

    static void join(MemoryLink& a, MemoryLink& b)
    {
        a.peers_ << &b;
        b.peers_ << &a;
    }
    void cut() { cut_ = true; }

    void publish_relay(int room, const QByteArray& frame) override
    {
        relays << frame;
        for (MemoryLink* peer : live_peers())
            QMetaObject::invokeMethod(
                peer, [peer, room, frame] { emit peer->relay_received(room, frame); },
                Qt::QueuedConnection);
    }
    void publish_counts(const QByteArray& payload) override
    {
        counts << payload;
        for (MemoryLink* peer : live_peers())
            QMetaObject::invokeMethod(
                peer, [peer, payload] { emit peer->counts_received(payload); },
                Qt::QueuedConnection);
    }

    QByteArrayList relays; // everything published, in order
    QByteArrayList counts;

  private:
    QList<MemoryLink*> live_peers() const
    {
        QList<MemoryLink*> result;
        if (cut_)
            return result;
        for (const QPointer<MemoryLink>& peer : peers_)
            if (peer && !peer->cut_)
                result << peer.data();
        return result;
    }

    QList<QPointer<MemoryLink>> peers_;
    bool cut_ = false;
};
