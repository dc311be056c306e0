// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/stored_setting.h"

#include <QSettings>
#include <QVariant>

#include <climits>

// Parsing in 64 bits first tells a number that is merely too large from text that is no number:
// "3000000000" becomes INT_MAX, while "12.5" gives the fallback.
int StoredSetting::whole_number_from_text(const QString& text, int fallback)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    // Out-of-range values keep their side, so a dial still lands on its nearest end.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int StoredSetting::whole_number(const QSettings& settings, const QString& key, int fallback)
{
    const QVariant value = settings.value(key);
    // An ini value with an unquoted comma is read as a list, so "12,5" counts as no number.
    if (!value.isValid() || value.userType() == QMetaType::QStringList)
        return fallback;
    return whole_number_from_text(value.toString(), fallback);
}

bool StoredSetting::flag(const QSettings& settings, const QString& key)
{
    // The text is not trimmed, so " true" with a space is false.
    return settings.value(key, QStringLiteral("false")).toString().toLower() ==
           QStringLiteral("true");
}

QString StoredSetting::text(const QSettings& settings, const QString& key, const QString& fallback)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    // The spacing around commas is not kept: "a,b" comes back as "a, b".
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}
