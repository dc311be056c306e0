// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One instance's member counts as it tells them to the others:
// {"instance": "<id>", "counts": [c0, ..., c19]}, one count per room in
// room_names() order. What comes from the bus is read with every check, so a
// stray or damaged message can neither crash an instance nor show
// impossible counts to its clients.
struct InstanceCounts {
    static constexpr qsizetype MAX_INSTANCE_ID = 64;
    static constexpr int MAX_COUNT = 1000000;

    QString instance;
    QList<int> counts;

    QByteArray write() const;
    // Nothing when the payload is not such an object, the id is empty or too
    // long, or the counts are not exactly one whole number from 0 to
    // MAX_COUNT per room.
    static std::optional<InstanceCounts> read(const QByteArray& payload);
};
