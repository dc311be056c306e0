// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>

class LanguageManager;
class QCheckBox;
class QComboBox;
class QSettings;
class QVBoxLayout;
class TrainingSettings;

// The side box in which an exercise's items are chosen: letters, digits,
// punctuation and common groups, each with a select-all box, in a scroll area.
// The tab adds its own controls with add_control, then calls close_column.
// The letter K and the group K are two boxes that everything treats as one text.
// Below the groups, the Koch course box: the lesson (off, 1 to 40, one
// setting of both exercises: a lesson chosen on either shows on both at
// once), which checks exactly the lesson's characters, and the weak-items
// option, stored per exercise.
class CharacterSelectionPanel : public QGroupBox {
    Q_OBJECT
  public:
    // title_key: the side box's title; profile_key: where save_profile stores
    // the selection in the training store; adaptive_key: where the weak-items
    // option is stored.
    CharacterSelectionPanel(LanguageManager& lang, TrainingSettings& training,
                            const QString& title_key, const QString& profile_key,
                            const QString& adaptive_key = {}, QWidget* parent = nullptr);

    // Adds one of the tab's own controls below the four groups.
    void add_control(QWidget* control);
    // Closes the scrolled column with its stretch, after the tab's controls.
    void close_column();

    QStringList get_selected_characters() const;
    void save_profile();
    void load_profile();

    // The stored lesson and weak-items option; a lesson that is on checks its
    // characters over what the profile restored.
    void load_course();
    int lesson() const;
    // Chooses a lesson as the operator would: stored, its characters checked.
    void set_lesson(int lesson);
    bool adaptive() const;

    void toggle_all_letters(int state);
    void toggle_all_numbers(int state);
    void toggle_all_specials(int state);
    void toggle_all_commons(int state);

  signals:
    // A lesson was chosen, here (by the operator or set_lesson) or on the
    // other exercise.
    void lesson_changed(int lesson);

  private:
    QGroupBox* build_course_box(LanguageManager& lang);
    // The shared lesson changed: shown here, its characters checked.
    void follow_lesson(int lesson);
    void check_lesson_characters(int lesson);

    QList<QCheckBox*> letter_checkboxes;
    QList<QCheckBox*> number_checkboxes;
    QList<QCheckBox*> special_checkboxes;
    QList<QCheckBox*> commons_checkboxes;
    QCheckBox* letters_all = nullptr;
    QCheckBox* numbers_all = nullptr;
    QCheckBox* specials_all = nullptr;
    QCheckBox* commons_all = nullptr;
    QComboBox* lesson_combo = nullptr;
    QCheckBox* adaptive_check = nullptr;

    TrainingSettings& training;
    QSettings& store;
    QString profile_key;
    QString adaptive_key;
    QVBoxLayout* column = nullptr;
};
