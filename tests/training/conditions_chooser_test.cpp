// SPDX-License-Identifier: GPL-3.0-or-later
// The conditions chooser and its dialog, driven as the operator drives
// them: presets chosen from the list, values changed in the dialog, OK and
// Cancel. Two choosers on the one training settings stand for the two
// exercise tabs.
#include "common/language_manager.h"
#include "support/band_fields.h"
#include "support/conditions_controls.h"
#include "support/test_environment.h"
#include "training/conditions_chooser.h"
#include "training/conditions_dialog.h"
#include "training/training_settings.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using Preset = ConditionsPresets::Preset;
Q_DECLARE_METATYPE(Preset)

namespace {

// One change to the dialog, as the operator makes it.
using Edit = std::function<void(const ConditionsDialogControls&)>;

struct EditRow {
    const char* name;
    Edit edit;
    const char* field; // the value it changes (support/band_fields.h)
    double value;      // what that value is afterwards
};

// From the contest preset (noise on, a hand's fist, every trouble), each
// control changed on its own.
const std::vector<EditRow>& edit_rows()
{
    static const std::vector<EditRow> rows = {
        {"noise off", [](const auto& ui) { ui.noise_check->setChecked(false); }, "noise", 0},
        {"SNR", [](const auto& ui) { ui.snr_spin->setValue(-12); }, "snr_db", -12},
        {"QSB", [](const auto& ui) { ui.qsb_spin->setValue(0.85); }, "qsb_bandwidth_hz", 0.85},
        {"QSB off", [](const auto& ui) { ui.qsb_spin->setValue(0); }, "qsb_bandwidth_hz", 0},
        {"flutter", [](const auto& ui) { ui.flutter_spin->setValue(20); }, "flutter_hz", 20},
        {"flutter in the gap below 3 Hz", [](const auto& ui) { ui.flutter_spin->setValue(2); },
         "flutter_hz", 3},
        {"QRN", [](const auto& ui) { ui.qrn_spin->setValue(6.5); }, "qrn_per_second", 6.5},
        {"QRM", [](const auto& ui) { ui.qrm_spin->setValue(5); }, "qrm_stations", 5},
        {"filter off", [](const auto& ui) { ui.filter_spin->setValue(0); }, "filter_width_hz", 0},
        {"filter wide", [](const auto& ui) { ui.filter_spin->setValue(2400); }, "filter_width_hz",
         2400},
        {"fist", [](const auto& ui) { ui.fist_combo->setCurrentIndex(3); }, "fist",
         double(Fist::Kind::StraightKey)},
        {"spread in percent", [](const auto& ui) { ui.spread_spin->setValue(25); }, "fist_spread",
         0.25},
        {"dash ratio", [](const auto& ui) { ui.dah_ratio_spin->setValue(3.7); }, "fist_dah_ratio",
         3.7},
        {"a fixed seed",
         [](const auto& ui) {
             ui.fixed_seed_check->setChecked(true);
             ui.seed_spin->setValue(4242);
         },
         "seed", 4242},
    };
    return rows;
}

QStringList item_texts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class ConditionsChooserTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<TrainingSettings> training;
    std::unique_ptr<LanguageManager> lang;
    std::unique_ptr<QWidget> window;
    ConditionsChooser* chooser = nullptr;

    ConditionsSettings& conditions() { return training->conditions(); }
    ConditionsChooserControls ui() const { return ConditionsChooserControls(*chooser); }

    // The dialog the adjust button opened; it stops the test when there is none.
    ConditionsDialog* open_dialog()
    {
        QTest::mouseClick(ui().adjust_button, Qt::LeftButton);
        return find_only<ConditionsDialog>(*chooser);
    }

    // Chooses a preset in a combo as the keyboard does (each step is chosen).
    // Bounded: a combo that did not move would otherwise hold the test;
    // the caller's checks then find the preset not chosen.
    static void choose(QComboBox* combo, Preset preset)
    {
        const int target = combo->findData(ConditionsPresets::key(preset));
        for (int step = 0; step < combo->count() && combo->currentIndex() != target; ++step)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }

    // Every text a widget of the dialog shows.
    static QStringList shown_texts(const QWidget& dialog)
    {
        QStringList texts{dialog.windowTitle()};
        for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
            for (const char* property : {"text", "title", "specialValueText"})
                texts << widget->property(property).toString();
            if (const auto* combo = qobject_cast<const QComboBox*>(widget))
                texts << item_texts(combo);
        }
        texts.removeAll(QString());
        return texts;
    }

  private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<QSettings>(dir->filePath(QStringLiteral("training.ini")),
                                            QSettings::IniFormat);
        training = std::make_unique<TrainingSettings>(*store);
        lang = std::make_unique<LanguageManager>(QStringLiteral("en"),
                                                 source_dir() + QStringLiteral("/languages"));
        window = std::make_unique<QWidget>();
        chooser = new ConditionsChooser(*training, *lang, window.get());
        window->show();
    }

    void cleanup()
    {
        window.reset();
        training.reset();
        store.reset();
    }

    void texts_come_from_the_catalogue_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("presets");
        QTest::addColumn<QString>("dialog_title");
        QTest::newRow("English") << "en"
                                 << "Conditions"
                                 << QStringList{"Clean",         "Weak signal", "Fading",
                                                "Summer static", "Busy band",   "Contest",
                                                "Custom"}
                                 << "Listening conditions";
        QTest::newRow("Portuguese")
            << "pt"
            << "Condições"
            << QStringList{"Limpo",       "Sinal fraco", "Desvanecimento", "Estática de verão",
                           "Banda cheia", "Concurso",    "Personalizado"}
            << "Condições de escuta";
    }

    void texts_come_from_the_catalogue()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(QStringList, presets);
        QFETCH(QString, dialog_title);
        LanguageManager catalogue(language, source_dir() + QStringLiteral("/languages"));
        ConditionsChooser own(*training, catalogue);
        own.show();
        const ConditionsChooserControls controls(own);
        QCOMPARE(controls.label->text(), label);
        QCOMPARE(item_texts(controls.preset_combo), presets);
        QTest::mouseClick(controls.adjust_button, Qt::LeftButton);
        auto* dialog = find_only<ConditionsDialog>(own);
        QCOMPARE(dialog->windowTitle(), dialog_title);
        QCOMPARE(item_texts(ConditionsDialogControls(*dialog).preset_combo), presets);
        // No text of the dialog is left as a catalogue key.
        const QStringList texts = shown_texts(*dialog);
        QVERIFY(texts.size() > 30);
        for (const QString& text : texts)
            QVERIFY2(!text.startsWith(QStringLiteral("conditions_")), qPrintable(text));
        dialog->reject();
    }

    // What one exercise's chooser picks, the other's shows at once, and the
    // store keeps it.
    // Ctrl+Tab on the preset list moves between the window's tabs, as
    // everywhere else: the combo box would take it as a letter to search for.
    void ctrl_tab_on_the_list_moves_to_the_next_tab()
    {
        QTabWidget tabs;
        auto* page = new QWidget;
        auto* own = new ConditionsChooser(*training, *lang);
        auto* column = new QVBoxLayout(page);
        column->addWidget(own);
        tabs.addTab(page, QStringLiteral("one"));
        tabs.addTab(new QWidget, QStringLiteral("two"));
        tabs.show();
        auto* list = ConditionsChooserControls(*own).preset_combo;
        const int before = list->currentIndex();
        QTest::keyClick(list, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs.currentIndex(), 1);
        QCOMPARE(list->currentIndex(), before);
        // Other keys stay the list's own.
        tabs.setCurrentIndex(0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(tabs.currentIndex(), 0);
    }

    void a_preset_chosen_on_one_exercise_shows_on_the_other()
    {
        ConditionsChooser other(*training, *lang, window.get());
        const ConditionsChooserControls there(other);
        QSignalSpy told(&conditions(), &ConditionsSettings::conditions_changed);
        choose(ui().preset_combo, Preset::Static);
        QCOMPARE(conditions().preset(), Preset::Static);
        QCOMPARE(there.preset_combo->currentData().toString(), QStringLiteral("static"));
        QVERIFY(told.count() >= 1);
        conditions().set_preset(Preset::Busy);
        QCOMPARE(ui().preset_combo->currentData().toString(), QStringLiteral("busy"));
        QCOMPARE(there.preset_combo->currentData().toString(), QStringLiteral("busy"));
        QCOMPARE(store->value(ConditionsSettings::PRESET_KEY).toString(), QStringLiteral("busy"));
    }

    void the_chooser_opens_on_the_stored_preset()
    {
        conditions().set_preset(Preset::Fading);
        ConditionsChooser later(*training, *lang, window.get());
        QCOMPARE(ConditionsChooserControls(later).preset_combo->currentData().toString(),
                 QStringLiteral("fading"));
    }

    // The dialog opens on the preset's values, with the controls that would
    // do nothing greyed.
    void the_dialog_shows_the_chosen_preset()
    {
        conditions().set_preset(Preset::Contest);
        ConditionsDialog* dialog = open_dialog();
        QVERIFY(dialog->isModal());
        const ConditionsDialogControls controls(*dialog);
        QCOMPARE(controls.preset_combo->currentData().toString(), QStringLiteral("contest"));
        QCOMPARE(dialog->preset(), Preset::Contest);
        const BandConditions contest = ConditionsPresets::conditions(Preset::Contest);
        QVERIFY(ConditionsPresets::same(dialog->conditions(), contest));
        QCOMPARE(controls.spread_spin->value(), 8);
        QCOMPARE(controls.filter_spin->value(), 500);
        QVERIFY(controls.snr_spin->isEnabled());
        QVERIFY(controls.spread_spin->isEnabled());
        QVERIFY(!controls.seed_spin->isEnabled());
        // Noise off: its SNR means nothing; an ideal fist has no spread.
        controls.noise_check->setChecked(false);
        controls.fist_combo->setCurrentIndex(0);
        QVERIFY(!controls.snr_spin->isEnabled());
        QVERIFY(!controls.spread_spin->isEnabled());
        QVERIFY(!controls.dah_ratio_spin->isEnabled());
        dialog->reject();
    }

    void changing_a_value_makes_the_conditions_custom_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < edit_rows().size(); ++i)
            QTest::newRow(edit_rows()[i].name) << static_cast<int>(i);
    }

    void changing_a_value_makes_the_conditions_custom()
    {
        QFETCH(int, row);
        const EditRow& edit = edit_rows()[static_cast<std::size_t>(row)];
        conditions().set_preset(Preset::Contest);
        ConditionsDialog* dialog = open_dialog();
        const ConditionsDialogControls controls(*dialog);
        edit.edit(controls);
        QCOMPARE(controls.preset_combo->currentData().toString(), QStringLiteral("custom"));
        QTest::mouseClick(controls.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(conditions().preset(), Preset::Custom);
        QCOMPARE(ui().preset_combo->currentData().toString(), QStringLiteral("custom"));
        // The changed value, and the rest as the contest had them.
        BandConditions expected = ConditionsPresets::conditions(Preset::Contest);
        set_band_field(expected, QString::fromLatin1(edit.field), edit.value);
        const BandConditions stored = conditions().custom();
        QCOMPARE(band_field(stored, QString::fromLatin1(edit.field)), edit.value);
        QVERIFY(ConditionsPresets::same(stored, expected));
        QVERIFY(ConditionsPresets::same(conditions().current(), expected));
    }

    // Choosing a preset in the dialog shows its values; OK chooses it and
    // leaves Custom's stored values as they were.
    void a_preset_chosen_in_the_dialog()
    {
        BandConditions mine;
        mine.noise = true;
        mine.snr_db = -9;
        mine.flutter_hz = 15;
        conditions().set_custom(mine);
        conditions().set_preset(Preset::Clean);
        ConditionsDialog* dialog = open_dialog();
        const ConditionsDialogControls controls(*dialog);
        choose(controls.preset_combo, Preset::Busy);
        QCOMPARE(controls.qrm_spin->value(), 2);
        QVERIFY(controls.noise_check->isChecked());
        QCOMPARE(dialog->preset(), Preset::Busy);
        // Custom shows the stored values of Custom.
        choose(controls.preset_combo, Preset::Custom);
        QCOMPARE(controls.snr_spin->value(), -9);
        QCOMPARE(controls.flutter_spin->value(), 15.0);
        QCOMPARE(controls.qrm_spin->value(), 0);
        choose(controls.preset_combo, Preset::Weak);
        QSignalSpy told(&conditions(), &ConditionsSettings::conditions_changed);
        QTest::mouseClick(controls.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(told.count(), 1);
        QCOMPARE(conditions().preset(), Preset::Weak);
        QCOMPARE(ui().preset_combo->currentData().toString(), QStringLiteral("weak"));
        QVERIFY(ConditionsPresets::same(conditions().custom(), mine));
    }

    void cancel_keeps_everything_as_it_was()
    {
        conditions().set_preset(Preset::Fading);
        ConditionsDialog* dialog = open_dialog();
        const ConditionsDialogControls controls(*dialog);
        controls.qrm_spin->setValue(4);
        choose(controls.preset_combo, Preset::Contest);
        QSignalSpy told(&conditions(), &ConditionsSettings::conditions_changed);
        QTest::mouseClick(controls.buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(told.count(), 0);
        QCOMPARE(conditions().preset(), Preset::Fading);
        QVERIFY(ConditionsPresets::same(conditions().custom(), BandConditions()));
        QCOMPARE(ui().preset_combo->currentData().toString(), QStringLiteral("fading"));
    }

    // A closed dialog goes away: opening it again and again leaves no
    // windows behind.
    void the_dialog_is_freed_when_closed()
    {
        for (int i = 0; i < 3; ++i) {
            ConditionsDialog* dialog = open_dialog();
            QPointer<ConditionsDialog> watch(dialog);
            dialog->reject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(watch.isNull());
        }
    }
};

QTEST_MAIN(ConditionsChooserTest)
#include "conditions_chooser_test.moc"
