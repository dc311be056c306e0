#include "training/item_draw.h"

#include <QRandomGenerator>

#include <algorithm>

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

ItemDraw::RandomIndex ItemDraw::system_random()
{
    return [](int n) { return static_cast<int>(QRandomGenerator::global()->bounded(n)); };
}
