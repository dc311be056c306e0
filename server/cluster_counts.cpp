// SPDX-License-Identifier: GPL-3.0-or-later
#include "cluster_counts.h"

ClusterCounts::ClusterCounts(int rooms, double timeout_seconds)
    : timeout_(timeout_seconds), sum_(rooms, 0)
{
}

bool ClusterCounts::update(const QString& instance, const QList<int>& counts, double now)
{
    if (counts.size() != sum_.size())
        return false;
    const auto heard = instances_.find(instance);
    if (heard == instances_.end()) {
        if (instances_.size() >= MAX_INSTANCES)
            return false;
        instances_.insert(instance, Heard{counts, now});
        add(counts, +1);
        return counts != QList<int>(sum_.size(), 0);
    }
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
    for (auto it = instances_.begin(); it != instances_.end();) {
        if (now - it->at < timeout_) {
            ++it;
            continue;
        }
        changed = changed || it->counts != QList<int>(sum_.size(), 0);
        add(it->counts, -1);
        it = instances_.erase(it);
    }
    return changed;
}

void ClusterCounts::add(const QList<int>& counts, int sign)
{
    for (qsizetype i = 0; i < sum_.size(); ++i)
        sum_[i] += sign * counts.at(i);
}
