// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/engine/keying_settings.h"

#include <QObject>

class QSettings;

// What the operator has set for keying and playback (speed, tone, volume,
// keyer mode and option, soft edges, the exercises' effective speed), read
// from the main settings store and written back to it on demand, under the
// keys the program has always used. Made once by the main window; the
// decoder tab's controls edit it, the keying engine follows it, and every
// other tab reads it here.
class OperatorSettings : public QObject {
    Q_OBJECT
  public:
    static constexpr int WPM_MIN = 5, WPM_MAX = 50, WPM_DEFAULT = 20;
    static constexpr int FREQ_MIN = 300, FREQ_MAX = 1000, FREQ_DEFAULT = 700;
    static constexpr int VOL_MIN = 0, VOL_MAX = 100, VOL_DEFAULT = 50;
    // The effective speed runs from 0 (off) to WPM_MAX.

    // Reads the store at once.
    explicit OperatorSettings(QSettings& store, QObject* parent = nullptr);

    const KeyingSettings& current() const { return settings; }

    // The operator changed something (not stored yet); said when it differs.
    // Values are brought into their ranges.
    void set(const KeyingSettings& changed);
    // Reads the store again: what a key lacks, or holds as junk, is its
    // default; a number beyond its range is the nearest end.
    void load();
    // Writes every setting to the store and flushes it.
    void save();

  signals:
    void changed(const KeyingSettings& settings);

  private:
    static KeyingSettings clamped(KeyingSettings settings);

    QSettings& store;
    KeyingSettings settings;
};
