// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/language_manager.h"
#include "support/selection_controls.h"
#include "support/test_environment.h"
#include "training/character_selection_panel.h"
#include "training/training_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Exercises the character selection panel through its own check boxes and drop-down, and checks
// what it selects, stores and reads back. The tests share a settings store, the training settings
// built on it and a panel built on those, all made afresh for every test. Restarts are played by
// building a new panel, and in one test a new store too, then loading the profile and, where
// lessons matter, the course after it. The expected selections are in panel order: letters,
// digits, punctuation, groups.
const QString PROFILE_KEY = QStringLiteral("auditivo_chars");

QStringList texts_of(const QList<QCheckBox*>& boxes)
{
    QStringList texts;
    for (const QCheckBox* box : boxes)
        texts << box->text();
    return texts;
}

// Also the panel's default selection, expected wherever no profile or an empty one is stored.
QStringList letters()
{
    QStringList texts;
    for (char c = 'A'; c <= 'Z'; ++c)
        texts << QString(QLatin1Char(c));
    return texts;
}

// The cast gives QCOMPARE the same type on both sides when a count is compared with an int.
int checked_count(const QList<QCheckBox*>& boxes)
{
    return int(std::count_if(boxes.begin(), boxes.end(),
                             [](const QCheckBox* box) { return box->isChecked(); }));
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around every test function and every
// data row, so no row sees the boxes or settings of another.
class SelectionPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        // English is fixed here because the tests compare titles and labels word for word.
        lang = std::make_unique<LanguageManager>("en", source_dir() + "/languages");
    }

    // A fresh store and panel per test; the store is the program's real
    // training store, in the test's own settings folder.
    void init()
    {
        open_store();
        store->clear();
        // Brings the file on disk up to date with the cleared store. One test reads that file
        // directly and would otherwise find a profile key left by an earlier test.
        store->sync();
        panel = make_panel();
    }

    void cleanup()
    {
        // Taken down in the reverse order of making: the panel was given the training settings,
        // and those were given the store.
        panel.reset();
        training.reset();
        store.reset();
    }

    void side_box_layout()
    {
        QCOMPARE(panel->title(), QString("Selection"));
        QCOMPARE(panel->minimumWidth(), 430);
        QCOMPARE(panel->maximumWidth(), 430);
        const auto scrolls = panel->findChildren<QScrollArea*>();
        QCOMPARE(scrolls.size(), 1);
        QVERIFY(scrolls.front()->widgetResizable());

        auto* column = qobject_cast<QVBoxLayout*>(scrolls.front()->widget()->layout());
        QVERIFY(column);
        // Made without a parent; add_control() has to place it in the column, which the check at
        // position 5 confirms.
        auto* extra = new QLabel("tab's own control");
        panel->add_control(extra);
        // Comes after add_control(), so that the spacer ends up below the tab's own control.
        panel->close_column();
        // Four character groups, the Koch course box, the extra control and the closing spacer.
        QCOMPARE(column->count(), 7);
        const QStringList titles = {"Letters", "Numbers", "Punctuation", "Common QSO groups"};
        const QList<QCheckBox*> select_alls = {ui().letters_all, ui().numbers_all,
                                               ui().specials_all, ui().commons_all};
        for (int g = 0; g < 4; ++g) {
            auto* group = qobject_cast<QGroupBox*>(column->itemAt(g)->widget());
            QVERIFY(group);
            QCOMPARE(group->title(), titles[g]);
            QCOMPARE(group->layout()->itemAt(0)->widget(), select_alls[g]);
            QCOMPARE(select_alls[g]->text(), QString("Select all"));
            // grid_positions() relies on this place: it reaches the grid of a group as the second
            // item of its layout.
            QVERIFY(qobject_cast<QGridLayout*>(group->layout()->itemAt(1)->layout()));
        }
        // The Koch course box closes the groups, before the tab's controls.
        auto* course = qobject_cast<QGroupBox*>(column->itemAt(4)->widget());
        QVERIFY(course);
        QCOMPARE(course->layout()->itemAt(0)->widget(), ui().lesson_combo);
        QCOMPARE(course->layout()->itemAt(1)->widget(), ui().adaptive_check);
        QCOMPARE(column->itemAt(5)->widget(), extra);
        QVERIFY(column->itemAt(6)->spacerItem());
    }

    void grid_positions_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        // Letters, digits and punctuation fill rows of five, the QSO groups rows of three. Z has
        // index 25, so 25 / 5 gives row 5 and the remainder column 0; QTH has index 7, so 7 / 3
        // gives row 2 and the remainder column 1.
        QTest::newRow("A") << 0 << "A" << 0 << 0;
        QTest::newRow("E ends the first row") << 0 << "E" << 0 << 4;
        QTest::newRow("Z alone on row 5") << 0 << "Z" << 5 << 0;
        QTest::newRow("9") << 1 << "9" << 1 << 4;
        QTest::newRow(")") << 2 << ")" << 2 << 1;
        QTest::newRow("K group") << 3 << "K" << 0 << 2;
        QTest::newRow("QTH") << 3 << "QTH" << 2 << 1;
        QTest::newRow("TNX") << 3 << "TNX" << 5 << 2;
    }

    void grid_positions()
    {
        QFETCH(int, list);
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, col);
        // The number picks the list in the order of lists(): 0 letters, 1 digits, 2 punctuation, 3
        // QSO groups.
        const QList<QCheckBox*> boxes = lists()[list];
        const int index = int(texts_of(boxes).indexOf(text));
        QVERIFY(index >= 0);
        // The box's parent widget is its group box, whose layout holds the select-all box first
        // and the grid second.
        auto* grid =
            qobject_cast<QGridLayout*>(boxes[index]->parentWidget()->layout()->itemAt(1)->layout());
        QVERIFY(grid);
        // The position starts at -1, which no grid cell has, so values that were never filled in
        // could not match. The two spans are only there because getItemPosition() needs them.
        int r = -1, c = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(boxes[index]), &r, &c, &rs, &cs);
        QCOMPARE(r, row);
        QCOMPARE(c, col);
    }

    void initial_state()
    {
        QCOMPARE(texts_of(ui().letter_checkboxes), letters());
        QCOMPARE(texts_of(ui().number_checkboxes),
                 (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        QCOMPARE(texts_of(ui().special_checkboxes),
                 (QStringList{".", ",", "?", "/", "=", "+", "@", ":", ";", "-", "(", ")"}));
        QCOMPARE(texts_of(ui().commons_checkboxes),
                 (QStringList{"CQ", "DE", "K", "KN", "AR", "SK", "BT", "QTH", "RST", "QRZ", "QSL",
                              "QRP", "QRO", "QRN", "QRM", "HI", "PSE", "TNX"}));
        QCOMPARE(panel->get_selected_characters(), letters());
        // All letters start checked, yet their select-all box does not: it shows its own clicks,
        // not the state of the list.
        for (QCheckBox* all :
             {ui().letters_all, ui().numbers_all, ui().specials_all, ui().commons_all})
            QVERIFY(!all->isChecked());
    }

    void selection_order_does_not_depend_on_check_order()
    {
        // The letters are checked from the start while their select-all box is not, so the first
        // click only ticks that box and the second one clears the list.
        ui().letters_all->click();
        ui().letters_all->click(); // now every letter is unchecked
        QCOMPARE(panel->get_selected_characters(), QStringList());
        // Checked out of panel order on purpose: group, digit, punctuation, letter come back as
        // letter, digit, punctuation, group.
        check("QTH");
        check("5");
        check("?");
        check("B");
        QCOMPARE(panel->get_selected_characters(), (QStringList{"B", "5", "?", "QTH"}));
    }

    void select_all_first_click_keeps_letters_second_clears()
    {
        ui().letters_all->click();
        QVERIFY(ui().letters_all->isChecked());
        QCOMPARE(checked_count(ui().letter_checkboxes), 26);
        ui().letters_all->click();
        QCOMPARE(checked_count(ui().letter_checkboxes), 0);
        QCOMPARE(panel->get_selected_characters(), QStringList());
    }

    void select_all_boxes_act_on_their_own_list_only_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("numbers") << 1;
        QTest::newRow("specials") << 2;
        QTest::newRow("commons") << 3;
    }

    void select_all_boxes_act_on_their_own_list_only()
    {
        QFETCH(int, list);
        QCheckBox* all = select_alls()[list];
        const QList<QCheckBox*> boxes = lists()[list];
        // One box is already checked, so the first select-all click must fill up the rest rather
        // than flip every box.
        boxes.front()->click(); // checked by hand
        all->click();
        QCOMPARE(checked_count(boxes), int(boxes.size()));
        all->click(); // also unchecks the one checked by hand
        QCOMPARE(checked_count(boxes), 0);
        // The letters are still at their default, which shows that neither click reached another
        // list.
        QCOMPARE(panel->get_selected_characters(), letters());
    }

    void checking_every_digit_leaves_numbers_all_unchecked()
    {
        const SelectionControls boxes = ui();
        for (QCheckBox* box : boxes.number_checkboxes)
            box->click();
        QCOMPARE(checked_count(ui().number_checkboxes), 10);
        // The link runs one way: select-all sets the boxes of its list, but checking them all by
        // hand does not tick it.
        QVERIFY(!ui().numbers_all->isChecked());
    }

    void toggle_handlers_take_the_check_state()
    {
        panel->toggle_all_commons(Qt::Checked);
        QCOMPARE(checked_count(ui().commons_checkboxes), 18);
        // Only Qt::Checked checks the list; a partial state clears it just as Qt::Unchecked does.
        panel->toggle_all_commons(Qt::PartiallyChecked);
        QCOMPARE(checked_count(ui().commons_checkboxes), 0);
        panel->toggle_all_letters(Qt::Unchecked);
        QCOMPARE(checked_count(ui().letter_checkboxes), 0);
    }

    void profiles_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: key never written
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("never saved") << QVariant() << letters();
        // An empty saved list counts as no profile, so an empty selection cannot be kept across a
        // restart.
        QTest::newRow("saved empty") << QVariant(QStringList()) << letters();
        QTest::newRow("only QTH") << QVariant(QStringList{"QTH"}) << QStringList{"QTH"};
        // QSettings can hand back a list of one entry as a plain string, so a profile in that form
        // must still load.
        QTest::newRow("one text as plain string") << QVariant(QString("QTH")) << QStringList{"QTH"};
        // K is both a letter and a QSO group, and a profile stores only texts, so one entry checks
        // both boxes.
        QTest::newRow("K checks both K boxes")
            << QVariant(QStringList{"K"}) << QStringList{"K", "K"};
        QTest::newRow("order of the panel, not of the profile")
            << QVariant(QStringList{"QTH", "?", "5", "B"}) << QStringList{"B", "5", "?", "QTH"};
        // Matching is exact: a lower-case b does not check B, and unknown entries do not disturb
        // the known one.
        QTest::newRow("unknown texts are ignored")
            << QVariant(QStringList{"\u00c9", "b", "B", "QRX"}) << QStringList{"B"};
        // Unlike an empty list, this profile has an entry, so it is applied and leaves nothing
        // checked instead of bringing back the letters.
        QTest::newRow("only unknown texts clear everything")
            << QVariant(QStringList{"QRX"}) << QStringList{};
    }

    void profiles()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, selected);
        if (stored.isValid())
            store->setValue(PROFILE_KEY, stored);
        // This also checks all ten digits before the profile is loaded, which shows whether
        // loading clears boxes that the profile does not name.
        ui().numbers_all->click(); // select-all boxes are not part of a profile
        panel->load_profile();
        // Without a usable profile the digits checked above stay checked beside the letters. With
        // one, only the boxes it names remain.
        if (!stored.isValid() || stored.toStringList().isEmpty())
            selected << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        QCOMPARE(panel->get_selected_characters(), selected);
        QVERIFY(ui().numbers_all->isChecked());
        QVERIFY(!ui().letters_all->isChecked());
    }

    void profile_of_k_checks_letter_and_group()
    {
        store->setValue(PROFILE_KEY, QStringList{"K"});
        panel->load_profile();
        QCOMPARE(checked_count(ui().letter_checkboxes), 1);
        // Counted from A as 0, K is letter 10; among the QSO groups it stands at index 2, after CQ
        // and DE.
        QVERIFY(ui().letter_checkboxes[10]->isChecked());
        QCOMPARE(checked_count(ui().commons_checkboxes), 1);
        QVERIFY(ui().commons_checkboxes[2]->isChecked());
    }

    void save_stores_the_selection_under_the_tab_key_without_sync()
    {
        check("QTH");
        panel->save_profile();
        QCOMPARE(store->value(PROFILE_KEY).toStringList(), letters() << "QTH");
        // The panel writes only under the key it was built with, not under the one other tests
        // give to a second panel.
        QVERIFY(!store->contains("jogo_chars"));
        // The store writes by itself later; nothing was forced to disk yet.
        QFile file(store->fileName());
        // The file may not exist at this point, and then there is nothing to search.
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains("auditivo_chars"));
    }

    // Save, then restart: the profile comes back from the settings file.
    void round_trip_through_the_settings_file_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::newRow("one group") << QStringList{"QTH"};
        // Where the settings are kept as an INI file, a comma also separates list entries, so this
        // one must not come back as two empty texts.
        QTest::newRow("comma alone") << QStringList{","};
        // check() takes the first unchecked K each time: the letter first, then the QSO group.
        QTest::newRow("K twice") << QStringList{"K", "K"};
        // Written in panel order, because the same list is later compared with what the panel
        // returns.
        QTest::newRow("all kinds")
            << QStringList{"B", "Z", "0", "5", ".", ",", "?",  "/",  "=",   "+",
                           "@", ":", ";", "-", "(", ")", "CQ", "AR", "QTH", "TNX"};
        QTest::newRow("nothing checked restores the letters") << QStringList{};
    }

    void round_trip_through_the_settings_file()
    {
        QFETCH(QStringList, selection);
        panel->toggle_all_letters(Qt::Unchecked);
        for (const QString& text : selection)
            check(text);
        panel->save_profile();
        store->sync();
        QCOMPARE(store->status(), QSettings::NoError);
        // The panel must go first, since open_store() replaces the training settings and the store
        // it was built on.
        panel.reset();
        open_store();
        panel = make_panel();
        panel->load_profile();
        // Saving with nothing checked stores an empty list, which loads as the default letters.
        QCOMPARE(panel->get_selected_characters(), selection.isEmpty() ? letters() : selection);
    }

    void two_panels_keep_their_own_profiles()
    {
        CharacterSelectionPanel game(*lang, *training, "settings", "jogo_chars");
        QCOMPARE(game.title(), QString("Settings"));
        game.toggle_all_letters(Qt::Unchecked);
        // Box 0 is CQ. The letters were cleared before, so it is the only entry in this panel's
        // profile.
        SelectionControls(game).commons_checkboxes[0]->click();
        game.save_profile();
        panel->save_profile();
        QCOMPARE(store->value("jogo_chars").toStringList(), QStringList{"CQ"});
        QCOMPARE(store->value(PROFILE_KEY).toStringList(), letters());
    }

    // Choosing a lesson as the operator does (the drop-down), then a new
    // panel as at the next start, with a profile saved in between.
    void lesson_choice_checks_its_characters_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<QStringList>("selected");
        // In panel order: letters, digits, punctuation.
        QTest::newRow("lesson 1") << 1 << QStringList{"K", "M"};
        // Lesson 5 adds S to K, M, U, R and E; the panel returns these six in alphabetical order,
        // not in course order.
        QTest::newRow("lesson 5") << 5 << QStringList{"E", "K", "M", "R", "S", "U"};
        QTest::newRow("lesson 16 brings = and .")
            << 16 << QStringList{"A", "E", "I", "J", "K", "L", "M", "N", "P",
                                 "R", "S", "T", "U", "W", "Z", ".", "="};
    }

    void lesson_choice_checks_its_characters()
    {
        QFETCH(int, lesson);
        QFETCH(QStringList, selected);
        // A group and a digit outside the lessons of this table, so the comparison also shows that
        // choosing a lesson unchecks what it does not contain.
        check("QTH");
        check("7");
        QSignalSpy changed(panel.get(), &CharacterSelectionPanel::lesson_changed);
        choose(lesson);
        QCOMPARE(panel->get_selected_characters(), selected);
        // Choosing changes the drop-down and also reports the activation, but listeners must hear
        // of the lesson only once.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.front().front().toInt(), lesson);
        QCOMPARE(store->value("koch_lesson").toInt(), lesson);

        // The next start: the lesson wins over a saved profile.
        store->setValue(PROFILE_KEY, QStringList{"QTH", "B"});
        // The new panel is built before the assignment destroys the old one, so for a moment both
        // exist on the same training settings.
        panel = make_panel();
        panel->load_profile();
        // Must follow load_profile(): the course then replaces the QTH and B that the profile has
        // just checked. The other way round, the profile would overwrite the lesson's characters.
        panel->load_course();
        QCOMPARE(panel->lesson(), lesson);
        QCOMPARE(panel->get_selected_characters(), selected);
    }

    void lesson_off_leaves_the_boxes()
    {
        choose(3);
        check("QTH");
        QSignalSpy changed(panel.get(), &CharacterSelectionPanel::lesson_changed);
        choose(0);
        QCOMPARE(changed.size(), 1);
        // Lesson 3 gave K, M, U and R. Switching the course off removes neither these nor the QTH
        // added by hand.
        QCOMPARE(panel->get_selected_characters(), (QStringList{"K", "M", "R", "U", "QTH"}));
        QCOMPARE(store->value("koch_lesson").toInt(), 0);
        panel = make_panel();
        panel->load_profile();
        panel->load_course();
        QCOMPARE(panel->lesson(), 0);
        // No profile was saved and the stored lesson is 0, so the new panel falls back to all
        // letters.
        QCOMPARE(panel->get_selected_characters(), letters());
    }

    void stored_lesson_read_back_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("lesson");
        QTest::newRow("absent") << QVariant() << 0;
        // Stored as text, the form in which numbers come back from an INI file.
        QTest::newRow("ten") << QVariant("10") << 10;
        // Out-of-range numbers are pulled to the nearest end, 99 to 40 and -2 to 0, and text that
        // is no number counts as off.
        QTest::newRow("beyond the course") << QVariant("99") << 40;
        QTest::newRow("negative") << QVariant("-2") << 0;
        QTest::newRow("junk") << QVariant("lesson five") << 0;
    }

    void stored_lesson_read_back()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, lesson);
        if (stored.isValid())
            store->setValue("koch_lesson", stored);
        panel->load_course();
        QCOMPARE(panel->lesson(), lesson);
        // A lesson checks one character more than its number, so the stored 10 gives 11 and the 99
        // read as 40 gives 41. With the course off, the 26 default letters remain.
        QCOMPARE(panel->get_selected_characters().size(), lesson == 0 ? 26 : lesson + 1);
    }

    // One lesson for both exercises: chosen on one, the other shows it and
    // checks its characters at once, not at the next start.
    void a_lesson_chosen_on_one_panel_shows_on_the_other()
    {
        // Both panels are given the same training settings object, through which the lesson
        // travels; their profile keys differ.
        CharacterSelectionPanel game(*lang, *training, "settings", "jogo_chars", "jogo_adaptive");
        game.load_profile();
        game.load_course();
        // Attached after loading, so the spy counts only the change that comes from the other
        // panel.
        QSignalSpy game_changed(&game, &CharacterSelectionPanel::lesson_changed);
        choose(2);
        QCOMPARE(game.lesson(), 2);
        QCOMPARE(SelectionControls(game).lesson_combo->currentText(), QString("Koch lesson 2"));
        QCOMPARE(game.get_selected_characters(), (QStringList{"K", "M", "U"}));
        QCOMPARE(game_changed.size(), 1);
        QCOMPARE(game_changed.front().front().toInt(), 2);
        // And back: the game's choice reaches this panel.
        game.set_lesson(0);
        // Here the lesson was set by code, not through the drop-down, and it still reaches the
        // other panel's number, its drop-down text and the store.
        QCOMPARE(panel->lesson(), 0);
        QCOMPARE(ui().lesson_combo->currentText(), QString("Koch lesson: off"));
        QCOMPARE(store->value("koch_lesson").toInt(), 0);
    }

    void weak_items_option_is_stored_per_exercise()
    {
        CharacterSelectionPanel game(*lang, *training, "settings", "jogo_chars", "jogo_adaptive");
        CharacterSelectionPanel trainer(*lang, *training, "selection", "auditivo_chars",
                                        "auditivo_adaptive");
        QCOMPARE(SelectionControls(game).adaptive_check->text(),
                 QString("Focus on my weak characters"));
        game.load_course();
        trainer.load_course();
        // Nothing is stored yet, so the option is off by default on both panels.
        QVERIFY(!game.adaptive() && !trainer.adaptive());
        SelectionControls(game).adaptive_check->click();
        QCOMPARE(store->value("jogo_adaptive").toString(), QString("true"));
        // The other exercise's key is not even created, neither by this click nor by loading the
        // panels.
        QVERIFY(!store->contains("auditivo_adaptive"));
        // New panels stand in for a restart: they can know the option only from what was stored,
        // as their own boxes were never clicked.
        CharacterSelectionPanel game_again(*lang, *training, "settings", "jogo_chars",
                                           "jogo_adaptive");
        CharacterSelectionPanel trainer_again(*lang, *training, "selection", "auditivo_chars",
                                              "auditivo_adaptive");
        game_again.load_course();
        trainer_again.load_course();
        QVERIFY(game_again.adaptive());
        QVERIFY(!trainer_again.adaptive());
    }

  private:
    void choose(int lesson)
    {
        // Looked up by the lesson number kept as the entry's data, not by position or translated
        // text. findData() gives -1 for an unknown lesson. A failed check leaves only this helper,
        // and the calling test runs on although it is marked as failed.
        const int index = ui().lesson_combo->findData(lesson);
        QVERIFY(index >= 0);
        ui().lesson_combo->setCurrentIndex(index);
        // QComboBox sends activated() only when the user picks an entry, not on setCurrentIndex(),
        // so it is emitted by hand.
        emit ui().lesson_combo->activated(index);
    }

    // Needs the language manager and the training settings to exist already, so open_store() has
    // to come first. No key for the weak-characters option is passed, so tests of that option
    // build their own panels.
    std::unique_ptr<CharacterSelectionPanel> make_panel()
    {
        return std::make_unique<CharacterSelectionPanel>(*lang, *training, "selection",
                                                         PROFILE_KEY);
    }

    QList<QList<QCheckBox*>> lists() const
    {
        // The order is that of the panel and gives the numbers in the "list" columns their
        // meaning. It also decides which box check() finds first.
        return {ui().letter_checkboxes, ui().number_checkboxes, ui().special_checkboxes,
                ui().commons_checkboxes};
    }

    QList<QCheckBox*> select_alls() const
    {
        // Same order as lists(), so one index picks a list and its select-all box.
        return {ui().letters_all, ui().numbers_all, ui().specials_all, ui().commons_all};
    }

    // Checks the first unchecked box with this text, clicked as the operator would.
    void check(const QString& text)
    {
        for (const auto& list : lists()) {
            for (QCheckBox* box : list) {
                // Boxes already checked are passed over. With the letters at their default,
                // check("K") therefore reaches the QSO group, and check("B") fails unless the
                // letters were cleared first.
                if (box->text() == text && !box->isChecked()) {
                    box->click();
                    return;
                }
            }
        }
        // Ends only this helper; the test that called it is marked as failed but goes on.
        QFAIL(qPrintable("no unchecked box " + text));
    }

    std::unique_ptr<LanguageManager> lang;
    // The program's real training store, and what the two exercises share
    // through it, made afresh together.
    void open_store()
    {
        // The old training settings go before the store they were made from is replaced. A panel
        // built on them must already be gone, so callers drop it beforehand.
        training.reset();
        store = std::make_unique<QSettings>("Varnholt", "Quorvel");
        training = std::make_unique<TrainingSettings>(*store);
    }

    // The order of these three matters: members are destroyed from last to first, so the panel
    // goes before the training settings and those before the store.
    std::unique_ptr<QSettings> store;
    std::unique_ptr<TrainingSettings> training;
    std::unique_ptr<CharacterSelectionPanel> panel;

    // The panel's boxes, by their object names.
    SelectionControls ui() const { return SelectionControls(*panel); }
};

// The panel is a widget and needs a QApplication, which this form of main sets up; the guiless one
// would not do.
QTEST_MAIN(SelectionPanelTest)
#include "selection_panel_test.moc"
