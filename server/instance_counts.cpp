// SPDX-License-Identifier: GPL-3.0-or-later
#include "instance_counts.h"

#include "chat/chat_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

// Turns one instance's counts into compact JSON and back. read() yields a complete value or
// nothing: it checks the JSON, the types of both members, the id's length and the number of
// counts, then passes each element through read_count(). write() checks nothing, so an empty id is
// written but refused by read().
std::optional<int> read_count(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast, because converting a double that int cannot hold is
    // undefined. 2.5 differs from its floor 2 and is refused; 3.0 passes as 3.
    if (number != std::floor(number) || number < 0 || number > InstanceCounts::MAX_COUNT)
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

QByteArray InstanceCounts::write() const
{
    QJsonArray array;
    for (int count : counts)
        array.append(count);
    return QJsonDocument(QJsonObject{{QStringLiteral("instance"), instance},
                                     {QStringLiteral("counts"), array}})
        .toJson(QJsonDocument::Compact);
}

std::optional<InstanceCounts> InstanceCounts::read(const QByteArray& payload)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue instance = object.value(QStringLiteral("instance"));
    const QJsonValue counts = object.value(QStringLiteral("counts"));
    if (!instance.isString() || !counts.isArray())
        return std::nullopt;
    InstanceCounts result;
    result.instance = instance.toString();
    // size() counts UTF-16 units, so an emoji outside the basic plane uses two of the 64.
    if (result.instance.isEmpty() || result.instance.size() > MAX_INSTANCE_ID)
        return std::nullopt;
    const QJsonArray array = counts.toArray();
    if (array.size() != chat_protocol::room_names().size())
        return std::nullopt;
    for (const QJsonValue value : array) {
        const std::optional<int> count = read_count(value);
        if (!count)
            return std::nullopt;
        result.counts << *count;
    }
    return result;
}
