// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSettings;

// The settings the two exercises share: their store (selections, profiles,
// weak-items options) and the Koch lesson, which is one setting for both. A
// lesson chosen on one exercise is announced, so the other follows at once
// rather than at the next start. Built once by the main window and handed to
// both exercise tabs; the store outlives it.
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

  signals:
    void koch_lesson_changed(int lesson);

  private:
    QSettings& settings;
};
