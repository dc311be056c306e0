// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/item_draw.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

// Picks the next item by a number that the caller's random source supplies. The plain draw first
// drops recent items, falling back on the whole selection. The weighted draw turns error rates
// into whole-number shares of a total and sees whose share the number falls in.
QStringList ItemDraw::candidates(const QStringList& selected, const QStringList& recent)
{
    QStringList fresh;
    for (const QString& item : selected) {
        if (!recent.contains(item))
            fresh << item;
    }
    return fresh.isEmpty() ? selected : fresh;
}

QString ItemDraw::draw(const QStringList& selected, const QStringList& recent,
                       const RandomIndex& random_index)
{
    const QStringList pool = candidates(selected, recent);
    if (pool.isEmpty())
        return QString();
    const int n = static_cast<int>(pool.size());
    // A source that strays out of range must not read past the list.
    return pool.at(std::clamp(random_index(n), 0, n - 1));
}

int ItemDraw::weight(double error_rate)
{
    const double rate = std::clamp(error_rate, 0.0, 1.0);
    // A rate of 0.5 gives 100 + 400 = 500. The constant 100 keeps the total above 0 for a
    // selection that is not empty.
    return 100 + static_cast<int>(std::lround(rate * ERROR_WEIGHT_SCALE * 100));
}

QString ItemDraw::draw_weighted(const QStringList& selected,
                                const QHash<QString, double>& error_rates,
                                const RandomIndex& random_index)
{
    const QStringList& pool = selected;
    if (pool.isEmpty())
        return QString();
    std::vector<int> weights;
    int total = 0;
    for (const QString& item : pool) {
        weights.push_back(weight(error_rates.value(item, 0.0)));
        total += weights.back();
    }
    // With weights 100 and 500 the total is 600: ticket 99 takes the first item, while ticket 100
    // has 100 subtracted and takes the second.
    int ticket = std::clamp(random_index(total), 0, total - 1);
    for (int i = 0; i < pool.size(); ++i) {
        if (ticket < weights[static_cast<std::size_t>(i)])
            return pool.at(i);
        ticket -= weights[static_cast<std::size_t>(i)];
    }
    return pool.last();
}

ItemDraw::RandomIndex ItemDraw::system_random()
{
    return [](int n) { return static_cast<int>(QRandomGenerator::global()->bounded(n)); };
}
