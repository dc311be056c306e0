// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// How both exercises choose their next item: uniformly among the selected
// items that were not asked recently, or among all selected items when every
// one of them was. An item selected twice (the letter K and the group K) is
// two candidates and so twice as likely.
class ItemDraw {
  public:
    using RandomIndex = std::function<int(int n)>;

    // The selected items not in recent, in selection order; all of selected
    // when that leaves none.
    static QStringList candidates(const QStringList& selected, const QStringList& recent);

    // One candidate picked by random_index; empty when nothing is selected.
    static QString draw(const QStringList& selected, const QStringList& recent,
                        const RandomIndex& random_index);

    // Weak items first: each selected item weighs ERROR_WEIGHT_SCALE times its
    // recent error rate (0..1) more than an item never missed, so one missed
    // half the time weighs 5, a sure one 1, and every item keeps its chance.
    // Nothing is left out for having been asked lately: avoiding recent items,
    // as the plain draw does, deals a few items in turn and leaves nothing to
    // weigh, so a weak item may come again at once. Empty when nothing is selected.
    static constexpr int ERROR_WEIGHT_SCALE = 8;
    static QString draw_weighted(const QStringList& selected,
                                 const QHash<QString, double>& error_rates,
                                 const RandomIndex& random_index);
    // The weight in hundredths: 100 for an item never missed, 900 for one always missed.
    static int weight(double error_rate);

    // The program's own source: the system's random generator.
    static RandomIndex system_random();
};
