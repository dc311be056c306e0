// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder tab's controls: loading and saving the operator settings through
// a real settings file, the labels, the dot reference and the Morse table.
#include "decoder_fixture.h"

#include "decoder/morse_code.h"
#include "support/synthetic_fist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace {
// Opens the settings by the names that init() clears, so values written here are the ones a new
// fixture loads. QSettings cannot be copied; returning it works because the object is built
// directly in the caller.
QSettings store()
{
    return QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel"));
}

// Searches the parent's whole object tree and takes the last box found, or null if there is none.
// The tests call it after the tab's method has returned, so they depend on a box that stays open
// without blocking.
QMessageBox* open_box(QWidget* parent)
{
    const auto boxes = parent->findChildren<QMessageBox*>();
    return boxes.isEmpty() ? nullptr : boxes.last();
}
} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for its namesake. Most tests build a DecoderFixture, which loads the store as it is at that
// moment, so anything stored beforehand must be written first.
class DecoderSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each test and each data row, so one row's stored values cannot leak into the
    // next and a missing key means the default.
    void init() { store().clear(); }

    void loading_data()
    {
        // The values streamed into a row must follow this column order and these types, and
        // loading() fetches them by the same names. The reference is 1200 / wpm in milliseconds:
        // 1200 / 20 = 60.0.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("wpm");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("iambic");
        QTest::addColumn<QString>("reference");
        QTest::newRow("empty store: defaults")
            << QVariantMap{} << 20 << 700 << 50 << false << "Dot ref.: 60.0 ms";
        // The switch is stored as text, the form that saving produces. 1200 / 13 = 92.307...,
        // shown as 92.3.
        QTest::newRow("saved values")
            << QVariantMap{{"wpm", 13}, {"frequency", 450}, {"volume", 80}, {"iambic", "true"}}
            << 13 << 450 << 80 << true << "Dot ref.: 92.3 ms";
        // A number outside the range moves to the nearer end and does not fall back to the
        // default: 60 becomes 50, 5000 becomes 1000 and -3 becomes 0.
        QTest::newRow("out of range: nearest end")
            << QVariantMap{{"wpm", 60}, {"frequency", 5000}, {"volume", -3}} << 50 << 1000 << 0
            << false << "Dot ref.: 24.0 ms";
        // The lower ends are 5 WPM and 300 Hz; the volume has no stored value here and so keeps
        // its default of 50.
        QTest::newRow("below range") << QVariantMap{{"wpm", 1}, {"frequency", 10}} << 5 << 300 << 50
                                     << false << "Dot ref.: 240.0 ms";
        // Text that is not a whole number gives the default, unlike a number out of range, and
        // "yes" does not turn the switch on.
        QTest::newRow("junk text: defaults")
            << QVariantMap{{"wpm", "fast"}, {"frequency", "7e2"}, {"volume", ""}, {"iambic", "yes"}}
            << 20 << 700 << 50 << false << "Dot ref.: 60.0 ms";
        // The fraction is neither rounded nor cut to 12; the whole value is refused and 20 is
        // used.
        QTest::newRow("fraction: default")
            << QVariantMap{{"wpm", "12.5"}} << 20 << 700 << 50 << false << "Dot ref.: 60.0 ms";
        // This number cannot be read as a 64-bit integer, so it counts as unreadable and gives 20,
        // not the upper end.
        QTest::newRow("beyond 64 bits: default") << QVariantMap{{"wpm", "99999999999999999999999"}}
                                                 << 20 << 700 << 50 << false << "Dot ref.: 60.0 ms";
        // 9999999999 is too large for 32 bits but fits in 64, so it is read as a number and then
        // limited to 50. Parsing into a 32-bit int would break this row.
        QTest::newRow("huge but whole: nearest end") << QVariantMap{{"wpm", "9999999999"}} << 50
                                                     << 700 << 50 << false << "Dot ref.: 24.0 ms";
        // The case of the word does not matter, but the next row shows that the number 1 is not
        // accepted in its place.
        QTest::newRow("iambic True is on")
            << QVariantMap{{"iambic", "True"}} << 20 << 700 << 50 << true << "Dot ref.: 60.0 ms";
        QTest::newRow("iambic 1 is off")
            << QVariantMap{{"iambic", "1"}} << 20 << 700 << 50 << false << "Dot ref.: 60.0 ms";
        // A list has no single number to read, so it is treated like junk text, even though its
        // entries are numbers.
        QTest::newRow("a list: default") << QVariantMap{{"wpm", QStringList{"1", "2"}}} << 20 << 700
                                         << 50 << false << "Dot ref.: 60.0 ms";
    }
    void loading()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, wpm);
        QFETCH(int, frequency);
        QFETCH(int, volume);
        QFETCH(bool, iambic);
        QFETCH(QString, reference);
        {
            // The inner block destroys this QSettings object, which writes its changes out, before
            // the fixture below reads the store.
            QSettings s = store();
            for (auto it = stored.begin(); it != stored.end(); ++it)
                s.setValue(it.key(), it.value());
        }
        // The test never calls load_settings, so building the fixture has to do the loading by
        // itself.
        DecoderFixture f;
        QCOMPARE(f.ui().wpm_dial->value(), wpm);
        QCOMPARE(f.ui().freq_dial->value(), frequency);
        QCOMPARE(f.ui().vol_dial->value(), volume);
        QCOMPARE(f.ui().iambic_check->isChecked(), iambic);
        QCOMPARE(f.ui().wpm_value->text(), QStringLiteral("%1 WPM").arg(wpm));
        QCOMPARE(f.ui().freq_value->text(), QStringLiteral("%1 Hz").arg(frequency));
        QCOMPARE(f.ui().vol_value->text(), QStringLiteral("%1%").arg(volume));
        QCOMPARE(f.ui().ms_ref_label->text(), reference);
    }

    void dot_reference_data()
    {
        QTest::addColumn<int>("wpm");
        QTest::addColumn<QString>("text");
        QTest::newRow("5") << 5 << "Dot ref.: 240.0 ms";
        // 1200 / 7 = 171.428..., which checks the rounding to one decimal; the row for 48 checks
        // that a whole result still shows its ".0".
        QTest::newRow("7") << 7 << "Dot ref.: 171.4 ms";
        QTest::newRow("13") << 13 << "Dot ref.: 92.3 ms";
        QTest::newRow("20") << 20 << "Dot ref.: 60.0 ms";
        QTest::newRow("48") << 48 << "Dot ref.: 25.0 ms";
        QTest::newRow("50") << 50 << "Dot ref.: 24.0 ms";
    }
    void dot_reference()
    {
        QFETCH(int, wpm);
        QFETCH(QString, text);
        DecoderFixture f;
        // Moving the dial alone must refresh both labels, with no save or load in between.
        f.ui().wpm_dial->setValue(wpm);
        QCOMPARE(f.ui().ms_ref_label->text(), text);
        QCOMPARE(f.ui().wpm_value->text(), QStringLiteral("%1 WPM").arg(wpm));
    }

    void save_writes_all_five_and_they_come_back()
    {
        {
            // The values differ from the defaults, so a setting that was not saved would show up
            // as its default in the second fixture.
            DecoderFixture f;
            f.ui().wpm_dial->setValue(33);
            f.ui().freq_dial->setValue(812);
            f.ui().vol_dial->setValue(7);
            f.ui().iambic_check->setChecked(true);
            f.ui().soft_edges_check->setChecked(true);
            f.tab->save_settings();
            QMessageBox* box = open_box(f.tab.get());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("Settings"));
            QCOMPARE(box->text(), QStringLiteral("Settings saved."));
        }
        // Written to disk at once: a fresh store on the same file sees them.
        QSettings s = store();
        // Checks the stored text itself, since loading accepts "true" and not "1".
        QCOMPARE(s.value("iambic").toString(), QStringLiteral("true"));
        QCOMPARE(s.value("soft_edges").toString(), QStringLiteral("true"));
        // The first fixture is gone by now, so these values can have come only through the store.
        DecoderFixture again;
        QCOMPARE(again.ui().wpm_dial->value(), 33);
        QCOMPARE(again.ui().freq_dial->value(), 812);
        QCOMPARE(again.ui().vol_dial->value(), 7);
        QVERIFY(again.ui().iambic_check->isChecked());
        QVERIFY(again.ui().soft_edges_check->isChecked());
        // What was loaded is what the keying engine keys with.
        const KeyingSettings& keyed = again.rig.engine.settings();
        QCOMPARE(keyed.wpm, 33);
        QCOMPARE(keyed.frequency, 812);
        QCOMPARE(keyed.volume, 7);
        QVERIFY(keyed.iambic);
        QVERIFY(keyed.soft_edges);
    }

    void soft_edges_default_off()
    {
        DecoderFixture f;
        // Checked in the control and in the engine, because the two could disagree if the default
        // were set in one place alone.
        QVERIFY(!f.ui().soft_edges_check->isChecked());
        QVERIFY(!f.rig.engine.settings().soft_edges);
        QCOMPARE(f.ui().soft_edges_check->text(), QStringLiteral("Soft edges"));
    }

    void effective_speed_is_saved_with_the_operator_settings()
    {
        DecoderFixture f;
        // Zero stands for "off": the spin box shows words for it and not a number.
        QCOMPARE(f.tab->effective_wpm(), 0);
        QCOMPARE(f.ui().effective_spin->text(), QStringLiteral("Effective speed: off"));
        f.ui().effective_spin->setValue(8);
        QCOMPARE(f.ui().effective_spin->text(), QStringLiteral("Effective 8 WPM"));
        QCOMPARE(f.operator_settings.current().effective_wpm, 8);
        f.tab->save_settings();
        QCOMPARE(f.settings.value("effective_wpm").toInt(), 8);
        // Overwrites the saved 8 so that load_settings, called on a live tab, has a value to
        // limit: 80 is above the range and comes back as 50.
        f.settings.setValue("effective_wpm", "80");
        f.tab->load_settings();
        QCOMPARE(f.tab->effective_wpm(), 50);
    }

    // The controls show the operator's settings whoever changes them, and
    // a change shown is not handed back half-made.
    void controls_follow_the_operator_settings()
    {
        DecoderFixture f;
        // The changes are made on a copy and handed over in one call, so the controls receive
        // several new values at once.
        KeyingSettings changed = f.operator_settings.current();
        changed.wpm = 31;
        changed.frequency = 555;
        changed.volume = 12;
        changed.keyer_mode = KeyerModeKind::bug;
        changed.adaptive_lock = true;
        f.operator_settings.set(changed);
        QCOMPARE(f.ui().wpm_dial->value(), 31);
        QCOMPARE(f.ui().freq_dial->value(), 555);
        QCOMPARE(f.ui().vol_dial->value(), 12);
        QCOMPARE(f.ui().keyer_combo->currentData().toString(), QStringLiteral("bug"));
        QVERIFY(f.ui().adaptive_lock_check->isChecked());
        // Compares the whole struct. If updating the first dial made the tab write its controls
        // back, the frequency, volume and mode not yet shown would overwrite the new ones and this
        // would fail.
        QVERIFY(f.operator_settings.current() == changed);
        QVERIFY(f.rig.engine.settings() == changed);
    }

    void unsaved_change_is_gone_at_next_start()
    {
        {
            DecoderFixture f;
            // The fixture is destroyed at the end of the block without save_settings, so the 40
            // must not reach the store.
            f.ui().wpm_dial->setValue(40);
        }
        DecoderFixture again;
        QCOMPARE(again.ui().wpm_dial->value(), 20);
    }

    void morse_table_box_lists_54_lines_in_code_point_order()
    {
        const QString text = decoder_morse::table_text();
        // The text ends in a newline, which would add an empty last piece to the split; skipping
        // empty parts keeps the count at the number of entries.
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 54);
        QVERIFY(text.endsWith('\n'));
        QCOMPARE(lines.first(), QStringLiteral("! = -.-.--"));
        QCOMPARE(lines.last(), QStringLiteral("_ = ..--.-"));
        QCOMPARE(lines[1], QStringLiteral("\" = .-..-."));
        // The checked positions fit code point order: ten digits start at index 12, the letters
        // start at 27, and 26 of them leave index 53, the last, to the underscore.
        QCOMPARE(lines[12], QStringLiteral("0 = -----"));
        QCOMPARE(lines[27], QStringLiteral("A = .-"));
        DecoderFixture f;
        f.tab->show_morse_table();
        QMessageBox* box = open_box(f.tab.get());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Morse table"));
        QCOMPARE(box->text(), text);
    }

    void tables_are_consistent()
    {
        QCOMPARE(decoder_morse::table().size(), 54);
        // With codes as keys, two characters sharing a code would make this table smaller than the
        // forward one, so equal sizes show that the codes are distinct.
        QCOMPARE(decoder_morse::reverse_table().size(), 54);
        QCOMPARE(decoder_morse::decode(QStringLiteral("...-..-")), QStringLiteral("$"));
        // Eight dots belong to no character, and decoding gives the marker instead of an empty
        // string.
        QCOMPARE(decoder_morse::decode(QStringLiteral("........")), QStringLiteral("\u25A1"));
    }

    void keyer_mode_is_stored_and_comes_back_data()
    {
        // The first column is the name kept in the store, the second the English label, and the
        // third is true for the two modes whose timing comes from the operator's hand.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("by_hand");
        QTest::newRow("basic") << "basic"
                               << "Basic" << false;
        QTest::newRow("iambic_a") << "iambic_a"
                                  << "Iambic A" << false;
        QTest::newRow("iambic_b") << "iambic_b"
                                  << "Iambic B" << false;
        QTest::newRow("ultimatic") << "ultimatic"
                                   << "Ultimatic" << false;
        QTest::newRow("bug") << "bug"
                             << "Bug (semi-automatic)" << true;
        QTest::newRow("straight") << "straight"
                                  << "Straight key" << true;
    }
    // The choice goes to the keying engine at once and into the store when
    // saved; the basic keyer's option is for it alone, the lock and the read
    // speed for the hand-timed modes alone.
    void keyer_mode_is_stored_and_comes_back()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, label);
        QFETCH(bool, by_hand);
        {
            DecoderFixture f;
            QCOMPARE(f.ui().keyer_combo->currentData().toString(), QStringLiteral("basic"));
            // Looks the entry up by its stored name, so the test does not depend on the order of
            // the list. In the "basic" row the index stays as it was.
            f.ui().keyer_combo->setCurrentIndex(f.ui().keyer_combo->findData(chosen));
            QCOMPARE(f.ui().keyer_combo->currentText(), label);
            QCOMPARE(keyer_modes::name(f.rig.engine.settings().keyer_mode), chosen);
            // Set in every row, including the modes that hide this box, so the row also checks
            // that a hidden option is still saved and loaded.
            f.ui().adaptive_lock_check->setChecked(true);
            f.tab->save_settings();
        }
        QCOMPARE(store().value("keyer_mode").toString(), chosen);
        QCOMPARE(store().value("adaptive_lock").toString(), QStringLiteral("true"));
        DecoderFixture again;
        QCOMPARE(again.ui().keyer_combo->currentData().toString(), chosen);
        QCOMPARE(keyer_modes::name(again.rig.engine.settings().keyer_mode), chosen);
        QVERIFY(again.rig.engine.settings().adaptive_lock);
        QCOMPARE(again.ui().iambic_check->isEnabled(), chosen == QStringLiteral("basic"));
        // isVisibleTo asks whether the widget would show if the tab did, so the answer does not
        // depend on a window being on screen.
        QCOMPARE(again.ui().adaptive_lock_check->isVisibleTo(again.tab.get()), by_hand);
        QCOMPARE(again.ui().estimated_label->isVisibleTo(again.tab.get()), by_hand);
    }

    void unknown_keyer_mode_is_basic()
    {
        // A name that matches no mode must fall back in the combo box and in the engine alike.
        store().setValue("keyer_mode", "cootie");
        DecoderFixture f;
        QCOMPARE(f.ui().keyer_combo->currentData().toString(), QStringLiteral("basic"));
        QCOMPARE(f.rig.engine.settings().keyer_mode, KeyerModeKind::basic);
    }

    void portuguese_labels()
    {
        // Reads the strings straight from a Portuguese LanguageManager; no tab is needed.
        LanguageManager pt(QStringLiteral("pt"));
        QCOMPARE(pt.get(QStringLiteral("keyer_straight")), QStringLiteral("Manipulador vertical"));
        QCOMPARE(pt.get(QStringLiteral("keyer_iambic_b")), QStringLiteral("Iâmbico B"));
    }

    // A straight key keyed at 13 WPM with the dial at 25: the speed read from
    // the operator's own keying shows, and the text is read at that speed.
    void estimated_speed_shows()
    {
        DecoderFixture f;
        f.ui().wpm_dial->setValue(25);
        f.ui().keyer_combo->setCurrentIndex(f.ui().keyer_combo->findData("straight"));
        // A dash stands in for the number until there is keying to measure.
        QCOMPARE(f.ui().estimated_label->text(), QStringLiteral("Estimated speed: - WPM"));
        SyntheticFist fist(13.0, 0.1, 3.0, 11);
        std::vector<SyntheticFist::Mark> marks;
        fist.key(QStringLiteral("CQ CQ DE PY"), 0.5, marks);
        std::vector<PaddleScript::Edge> edges;
        for (const SyntheticFist::Mark& mark : marks) {
            // Turns seconds into sample positions at 44100 per second. A dot at 13 WPM lasts 1.2 /
            // 13 = 0.0923 s, or about 4071 samples. Each mark gives two edges, one closing the
            // contact and one opening it.
            edges.push_back({std::llround(mark.start * 44100), true, false});
            edges.push_back({std::llround(mark.end * 44100), false, false});
        }
        f.rig.play(edges, 3.0);
        // Trimmed because the pause after the last word adds a space to the decoded text.
        QCOMPARE(f.ui().decoded_text().trimmed(), QStringLiteral("CQ CQ DE PY"));
        const QString shown = f.ui().estimated_label->text();
        // The timing is uneven, so one WPM either way is accepted; the dial's 25 lies well
        // outside, so showing the dial's speed would fail.
        QVERIFY2(shown == QStringLiteral("Estimated speed: 13 WPM") ||
                     shown == QStringLiteral("Estimated speed: 12 WPM") ||
                     shown == QStringLiteral("Estimated speed: 14 WPM"),
                 qPrintable(shown));
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(DecoderSettingsTest)
#include "decoder_settings_test.moc"
