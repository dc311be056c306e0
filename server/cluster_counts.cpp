// SPDX-License-Identifier: GPL-3.0-or-later
#include "cluster_counts.h"

// Keeps a running per-room sum, so reading it never walks the table of instances. update() and
// expire() change both together: the list stored for an instance is exactly what was added for it,
// and is what add() later subtracts.
ClusterCounts::ClusterCounts(int rooms, double timeout_seconds)
    : timeout(timeout_seconds), totals(rooms, 0)
{
}

bool ClusterCounts::update(const QString& instance, const QList<int>& counts, double now)
{
    if (counts.size() != totals.size())
        return false;
    const auto heard = instances.find(instance);
    if (heard == instances.end()) {
        if (instances.size() >= MAX_INSTANCES)
            return false;
        instances.insert(instance, Heard{counts, now});
        add(counts, +1);
        return counts != QList<int>(totals.size(), 0);
    }
    // Unchanged counts still renew the time, or a quiet instance would expire.
    heard->at = now;
    if (heard->counts == counts)
        return false;
    add(heard->counts, -1);
    add(counts, +1);
    heard->counts = counts;
    return true;
}

bool ClusterCounts::expire(double now)
{
    bool changed = false;
    for (auto it = instances.begin(); it != instances.end();) {
        // With a timeout of 10, an instance heard at 5 stays at 14.9 and goes at 15.
        if (now - it->at < timeout) {
            ++it;
            continue;
        }
        changed = changed || it->counts != QList<int>(totals.size(), 0);
        add(it->counts, -1);
        it = instances.erase(it);
    }
    return changed;
}

void ClusterCounts::add(const QList<int>& counts, int sign)
{
    for (qsizetype i = 0; i < totals.size(); ++i)
        totals[i] += sign * counts.at(i);
}
