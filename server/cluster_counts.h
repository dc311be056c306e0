// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The member counts of the other instances of a cluster, each as it last told
// them. An instance not heard from for the timeout no longer counts: it was
// stopped or lost, and its clients have gone or are coming back through
// another instance. Times are passed in (seconds on any monotonic scale).
class ClusterCounts {
  public:
    // At most this many instances are kept; news from more is not taken.
    static constexpr int MAX_INSTANCES = 1024;

    ClusterCounts(int rooms, double timeout_seconds);

    // Takes an instance's counts (one per room). True when the sum changed.
    bool update(const QString& instance, const QList<int>& counts, double now);
    // Forgets the instances not heard from for the timeout. True when the
    // sum changed.
    bool expire(double now);
    // Per room, the sum over the instances still counted.
    const QList<int>& sum() const { return totals; }
    int instance_count() const { return static_cast<int>(instances.size()); }

  private:
    struct Heard {
        QList<int> counts;
        double at;
    };

    void add(const QList<int>& counts, int sign);

    double timeout;
    QHash<QString, Heard> instances;
    QList<int> totals;
};
