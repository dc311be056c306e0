#pragma once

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

    // The program's own source: the system's random generator.
    static RandomIndex system_random();
};
