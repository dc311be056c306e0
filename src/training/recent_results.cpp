// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/recent_results.h"

#include <algorithm>

// Keeps up to 20 answers per upper-cased item and derives error rates from them. Adding creates an
// item's queue on first use, while reading leaves unknown items absent.
void RecentResults::add(const QString& item, bool correct)
{
    std::deque<bool>& latest = results[item.toUpper()];
    latest.push_back(correct);
    if (static_cast<int>(latest.size()) > PER_ITEM)
        latest.pop_front();
}

double RecentResults::error_rate(const QString& item) const
{
    const auto found = results.constFind(item.toUpper());
    if (found == results.constEnd() || found->empty())
        return 0.0;
    // With 5 misses in 20 answers the rate is 0.25; the casts below prevent integer division.
    const auto misses = std::count(found->begin(), found->end(), false);
    return static_cast<double>(misses) / static_cast<double>(found->size());
}

QHash<QString, double> RecentResults::error_rates() const
{
    QHash<QString, double> rates;
    for (auto it = results.constBegin(); it != results.constEnd(); ++it)
        rates.insert(it.key(), error_rate(it.key()));
    return rates;
}
