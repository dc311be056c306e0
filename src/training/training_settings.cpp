// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/training_settings.h"

#include "common/stored_setting.h"
#include "training/koch_course.h"

#include <QSettings>

namespace {
// The getter and the setter share this key, so a stored lesson is found again.
const QString LESSON_KEY = QStringLiteral("koch_lesson");
} // namespace

TrainingSettings::TrainingSettings(QSettings& store, QObject* parent)
    : QObject(parent), settings(store), listening(store)
{
}

int TrainingSettings::koch_lesson() const
{
    // The stored number is clamped on reading too, since it may lie outside the course.
    return KochCourse::clamp_lesson(
        StoredSetting::whole_number(settings, LESSON_KEY, KochCourse::OFF));
}

void TrainingSettings::set_koch_lesson(int lesson)
{
    // Clamped once, so the stored and the announced lesson agree.
    const int kept = KochCourse::clamp_lesson(lesson);
    settings.setValue(LESSON_KEY, kept);
    emit koch_lesson_changed(kept);
}
