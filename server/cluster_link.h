// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>

// What the chat server needs of the other instances of a cluster: it hands
// over the frames it relays in a room and its own member counts, and hears
// theirs. Implementations: LocalLink (a single instance: nothing goes out,
// nothing comes in) and NatsLink (a NATS cluster). Everything is called on,
// and every signal reaches, the thread the link lives on.
class ClusterLink : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~ClusterLink() override = default;

    // A frame exactly as this instance sends it to its own members of the room.
    virtual void publish_relay(int room, const QByteArray& frame) = 0;
    // This instance's member counts (an InstanceCounts payload).
    virtual void publish_counts(const QByteArray& payload) = 0;

  signals:
    // Another instance relayed this frame in the room (an index into room_names()).
    void relay_received(int room, const QByteArray& frame);
    void counts_received(const QByteArray& payload);
};
