// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

#include <deque>

// The latest answers per item of one exercise, as hits and misses, from which
// the weak-items draw takes each item's recent error rate. Old answers fall
// out, so an item learnt since stops being drilled.
class RecentResults {
  public:
    static constexpr int PER_ITEM = 20;

    // Items are compared upper-cased, as answers are judged.
    void add(const QString& item, bool correct);
    // Misses / answers over the item's latest answers; 0 for an item never answered.
    double error_rate(const QString& item) const;
    QHash<QString, double> error_rates() const;

  private:
    QHash<QString, std::deque<bool>> results;
};
