// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "training/conditions_settings.h"

#include <QObject>

class QSettings;

// The settings the two exercises share: their store (selections, profiles,
// weak-items options), the Koch lesson and the listening conditions, each one
// setting for both. A lesson or conditions chosen on one exercise are
// announced, so the other follows at once rather than at the next start.
// Built once by the main window and handed to both exercise tabs; the store
// outlives it.
class TrainingSettings : public QObject {
    Q_OBJECT
  public:
    explicit TrainingSettings(QSettings& store, QObject* parent = nullptr);

    QSettings& store() const { return settings; }

    // The stored lesson (KochCourse::OFF, or 1 to KochCourse::LAST_LESSON).
    int koch_lesson() const;
    // Stores the lesson (brought into range) and announces it, even when it
    // is the one already on: choosing it again checks its characters again.
    void set_koch_lesson(int lesson);

    // The listening conditions, kept in the same store.
    ConditionsSettings& conditions() { return listening; }
    const ConditionsSettings& conditions() const { return listening; }

  signals:
    void koch_lesson_changed(int lesson);

  private:
    QSettings& settings;
    ConditionsSettings listening;
};
