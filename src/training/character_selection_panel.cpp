// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/character_selection_panel.h"

#include "common/language_manager.h"
#include "common/stored_setting.h"
#include "training/koch_course.h"
#include "training/training_morse.h"
#include "training/training_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Builds a scrolled column of check boxes and turns the checked ones into a list of texts, which
// can be saved and restored. A box's label is also its identity: the profile and the lesson's
// characters are both matched against it. A lesson choice goes first to the shared
// TrainingSettings and changes this panel only when koch_lesson_changed comes back to
// follow_lesson, so panels sharing those settings stay in step. The select-all boxes work one way,
// from the select-all box down to its items.
constexpr int SIDE_BOX_WIDTH = 430;
constexpr int ITEM_COLUMNS = 5;
constexpr int GROUP_COLUMNS = 3;

QStringList letters()
{
    QStringList texts;
    for (char c = 'A'; c <= 'Z'; ++c)
        texts << QString(QLatin1Char(c));
    return texts;
}

QStringList digits()
{
    QStringList texts;
    for (char c = '0'; c <= '9'; ++c)
        texts << QString(QLatin1Char(c));
    return texts;
}

// These texts are labels and stored values at once. Changing one means that a profile saved with
// the old text no longer checks its box.
QStringList specials()
{
    return {".", ",", "?", "/", "=", "+", "@", ":", ";", "-", "(", ")"};
}

// What one group box of items is made from.
struct GroupSpec {
    // Becomes the group box's object name, so it stays the same in every language, unlike the
    // title.
    QString name;
    QString title;
    QStringList texts;
    int columns;
    // The state every item starts in. It is what remains on screen when load_profile finds nothing
    // saved.
    bool checked;
};

// A group box with its select-all box first, then its items in a grid filled
// row by row. The boxes made are handed back through boxes and select_all.
QGroupBox* build_group(const GroupSpec& spec, const QString& select_all_text,
                       QList<QCheckBox*>& boxes, QCheckBox*& select_all)
{
    // Made without a parent; the layout the caller adds the group to takes it over.
    auto* group = new QGroupBox(spec.title);
    group->setObjectName(spec.name);
    auto* layout = new QVBoxLayout(group);
    select_all = new QCheckBox(select_all_text);
    select_all->setObjectName(QStringLiteral("selectAll"));
    layout->addWidget(select_all);
    auto* grid = new QGridLayout;
    for (int i = 0; i < spec.texts.size(); ++i) {
        auto* box = new QCheckBox(spec.texts.at(i));
        box->setChecked(spec.checked);
        // Integer division gives the row and the remainder the column: with 5 columns, H (i = 7)
        // lands in row 1, column 2, both counted from 0.
        grid->addWidget(box, i / spec.columns, i % spec.columns);
        boxes << box;
    }
    layout->addLayout(grid);
    return group;
}

// Only Qt::Checked checks the boxes; any other state, a partial one included, clears them.
void set_all(const QList<QCheckBox*>& boxes, int state)
{
    const bool checked = state == Qt::Checked;
    for (QCheckBox* box : boxes)
        box->setChecked(checked);
}

} // namespace

// Keeps references to the shared settings and to their store, so both must outlive the panel.
CharacterSelectionPanel::CharacterSelectionPanel(LanguageManager& lang, TrainingSettings& shared,
                                                 const QString& title_key, const QString& key,
                                                 const QString& adaptive, QWidget* parent)
    : QGroupBox(lang.get(title_key), parent), training(shared), store(shared.store()),
      profile_key(key), adaptive_key(adaptive)
{
    setFixedWidth(SIDE_BOX_WIDTH);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    // The style sheet below selects the content by this name; the two must change together.
    content->setObjectName(QStringLiteral("selectionContent"));
    // The scroll area would otherwise paint its light default background,
    // on which the group titles (drawn above each box) cannot be read.
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollArea > QWidget > QWidget#selectionContent { background: transparent; }"));
    column = new QVBoxLayout(content);

    const QString select_all = lang.get(QStringLiteral("select_all"));
    // build_group sets the list and the select-all pointer through its reference parameters. The
    // pointers are null until then, so the groups have to be built before the connections further
    // down.
    column->addWidget(build_group({QStringLiteral("letters"), lang.get(QStringLiteral("letters")),
                                   letters(), ITEM_COLUMNS, true},
                                  select_all, letter_checkboxes, letters_all));
    column->addWidget(build_group({QStringLiteral("numbers"), lang.get(QStringLiteral("numbers")),
                                   digits(), ITEM_COLUMNS, false},
                                  select_all, number_checkboxes, numbers_all));
    column->addWidget(build_group({QStringLiteral("specials"), lang.get(QStringLiteral("specials")),
                                   specials(), ITEM_COLUMNS, false},
                                  select_all, special_checkboxes, specials_all));
    column->addWidget(
        build_group({QStringLiteral("commons"), lang.get(QStringLiteral("commons_qso")),
                     training_morse::common_groups(), GROUP_COLUMNS, false},
                    select_all, commons_checkboxes, commons_all));
    column->addWidget(build_course_box(lang));

    // QScrollArea needs the content's layout in place before this call. Widgets can still be added
    // to the column later, as add_control does.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    connect(letters_all, &QCheckBox::stateChanged, this,
            &CharacterSelectionPanel::toggle_all_letters);
    connect(numbers_all, &QCheckBox::stateChanged, this,
            &CharacterSelectionPanel::toggle_all_numbers);
    connect(specials_all, &QCheckBox::stateChanged, this,
            &CharacterSelectionPanel::toggle_all_specials);
    connect(commons_all, &QCheckBox::stateChanged, this,
            &CharacterSelectionPanel::toggle_all_commons);
    connect(&training, &TrainingSettings::koch_lesson_changed, this,
            &CharacterSelectionPanel::follow_lesson);
}

// Each entry carries its lesson number as item data, with KochCourse::OFF for the first, so the
// rest of the class looks lessons up by data and not by position.
QGroupBox* CharacterSelectionPanel::build_course_box(LanguageManager& lang)
{
    auto* box = new QGroupBox(lang.get(QStringLiteral("koch_course")));
    auto* layout = new QVBoxLayout(box);
    lesson_combo = new QComboBox;
    lesson_combo->setObjectName(QStringLiteral("kochLesson"));
    lesson_combo->addItem(lang.get(QStringLiteral("koch_off")), KochCourse::OFF);
    const QString lesson_text = lang.get(QStringLiteral("koch_lesson_n"));
    for (int lesson = 1; lesson <= KochCourse::LAST_LESSON; ++lesson)
        lesson_combo->addItem(lesson_text.arg(lesson), lesson);
    adaptive_check = new QCheckBox(lang.get(QStringLiteral("focus_weak")));
    adaptive_check->setObjectName(QStringLiteral("focusWeak"));
    layout->addWidget(lesson_combo);
    layout->addWidget(adaptive_check);
    // activated fires only when the user picks an entry, so showing a lesson from code does not
    // store it again.
    connect(lesson_combo, &QComboBox::activated, this,
            [this](int index) { training.set_koch_lesson(lesson_combo->itemData(index).toInt()); });
    connect(adaptive_check, &QCheckBox::toggled, this, [this](bool checked) {
        // With no key the option still works through adaptive(), but it is not stored.
        if (!adaptive_key.isEmpty())
            store.setValue(adaptive_key,
                           checked ? QStringLiteral("true") : QStringLiteral("false"));
    });
    return box;
}

// Does not emit lesson_changed: a caller that depends on the lesson has to read lesson()
// afterwards. Call it after load_profile, which would otherwise overwrite the lesson's check
// marks.
void CharacterSelectionPanel::load_course()
{
    const int lesson = training.koch_lesson();
    {
        const QSignalBlocker quiet(lesson_combo);
        lesson_combo->setCurrentIndex(lesson_combo->findData(lesson));
    }
    check_lesson_characters(lesson);
    if (!adaptive_key.isEmpty()) {
        // toggled also fires for changes made in code; unblocked, it would write the value just
        // read back to the store.
        const QSignalBlocker quiet(adaptive_check);
        adaptive_check->setChecked(StoredSetting::flag(store, adaptive_key));
    }
}

int CharacterSelectionPanel::lesson() const
{
    return lesson_combo->currentData().toInt();
}

void CharacterSelectionPanel::set_lesson(int lesson)
{
    training.set_koch_lesson(lesson);
}

bool CharacterSelectionPanel::adaptive() const
{
    return adaptive_check->isChecked();
}

void CharacterSelectionPanel::follow_lesson(int lesson)
{
    {
        const QSignalBlocker quiet(lesson_combo);
        // findData gives -1 for a lesson that is not in the list, which leaves the combo box with
        // no entry selected.
        lesson_combo->setCurrentIndex(lesson_combo->findData(lesson));
    }
    check_lesson_characters(lesson);
    // Emitted last, so that a listener calling lesson() or get_selected_characters() already gets
    // the new state.
    emit lesson_changed(lesson);
}

// A lesson trains its characters alone: every other box is cleared, groups
// too. Off leaves the boxes as they are.
void CharacterSelectionPanel::check_lesson_characters(int lesson)
{
    if (lesson == KochCourse::OFF)
        return;
    const QStringList chosen = KochCourse::characters(lesson);
    for (auto* list : {&letter_checkboxes, &number_checkboxes, &special_checkboxes})
        for (QCheckBox* box : *list)
            box->setChecked(chosen.contains(box->text()));
    // Cleared without looking at the texts: matching them would check the group K whenever the
    // lesson contains the letter K.
    for (QCheckBox* box : commons_checkboxes)
        box->setChecked(false);
}

void CharacterSelectionPanel::add_control(QWidget* control)
{
    column->addWidget(control);
}

// The stretch takes up the spare height and keeps the boxes at the top. A control added after it
// would be pushed to the bottom.
void CharacterSelectionPanel::close_column()
{
    column->addStretch(1);
}

// The order is that of the boxes on screen, not of the clicks. If the letter K and the group K are
// both checked, K is in the list twice.
QStringList CharacterSelectionPanel::get_selected_characters() const
{
    QStringList selected;
    for (const auto* list :
         {&letter_checkboxes, &number_checkboxes, &special_checkboxes, &commons_checkboxes}) {
        for (const QCheckBox* box : *list) {
            if (box->isChecked())
                selected << box->text();
        }
    }
    return selected;
}

void CharacterSelectionPanel::save_profile()
{
    // QSettings writes the change out by itself; nothing forces a sync here.
    store.setValue(profile_key, get_selected_characters());
}

void CharacterSelectionPanel::load_profile()
{
    // A one-element list comes back from the store as a plain text; toStringList
    // turns it back into a list of one.
    const QStringList saved = store.value(profile_key).toStringList();
    // An empty profile would leave nothing to draw from: keep the initial state.
    if (saved.isEmpty())
        return;
    // Only texts are stored, so a saved K checks both the letter and the group. A saved text that
    // matches no box is ignored.
    for (auto* list :
         {&letter_checkboxes, &number_checkboxes, &special_checkboxes, &commons_checkboxes}) {
        for (QCheckBox* box : *list)
            box->setChecked(saved.contains(box->text()));
    }
}

// Takes the Qt::CheckState number sent by stateChanged. Calling it directly changes the letters
// but not the select-all box itself.
void CharacterSelectionPanel::toggle_all_letters(int state)
{
    set_all(letter_checkboxes, state);
}

void CharacterSelectionPanel::toggle_all_numbers(int state)
{
    set_all(number_checkboxes, state);
}

void CharacterSelectionPanel::toggle_all_specials(int state)
{
    set_all(special_checkboxes, state);
}

// Reaches the group boxes alone; the letter K keeps its state even when the group K changes.
void CharacterSelectionPanel::toggle_all_commons(int state)
{
    set_all(commons_checkboxes, state);
}
