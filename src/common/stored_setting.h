// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QSettings;

// How stored settings are read back. A store may hold anything (edited by
// hand, written by another version, damaged): these never fail.
class StoredSetting {
  public:
    // A whole number written as decimal text; anything else (absent, empty,
    // fractional, junk, beyond 64 bits) gives the default. The value is not
    // clamped here: each dial brings it to the nearest end of its range.
    static int whole_number(const QSettings& settings, const QString& key, int fallback);
    static int whole_number_from_text(const QString& text, int fallback);

    // True only for text that lower-cases to "true"; absent is false.
    static bool flag(const QSettings& settings, const QString& key);

    // A text; absent gives the default, a list is joined as Qt's ini reader would.
    static QString text(const QSettings& settings, const QString& key, const QString& fallback);
};
