// SPDX-License-Identifier: GPL-3.0-or-later
// The listening conditions' presets and their place in the training store:
// the keys that must never change, the ranges every value is kept in, what
// a damaged store gives back, and the announcement both exercises follow.
#include "common/language_manager.h"
#include "progress/progress_store.h"
#include "support/band_fields.h"
#include "support/test_environment.h"
#include "training/conditions_presets.h"
#include "training/conditions_settings.h"
#include "training/training_settings.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using Preset = ConditionsPresets::Preset;
// QTest passes the values of a data column by their meta type, so this declaration lets
// keys_data() and damaged_preset_data() have a column of Preset and QFETCH read it back. It has to
// stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(Preset)

namespace {

// Every value the dialog sets away from its default, and all different, so
// a value read from the wrong key or lost on the way shows.
BandConditions everything_set()
{
    // Each number also lies inside the range its field is kept in, such as -7 in -15 to 40 for the
    // SNR. bounded() and a trip through the store must therefore give it back unchanged, and a
    // value chosen outside its range would make the tests that compare against this band fail.
    BandConditions band;
    band.noise = true;
    band.snr_db = -7;
    band.qsb_bandwidth_hz = 0.35;
    band.flutter_hz = 12;
    band.qrn_per_second = 2.5;
    band.qrm_stations = 4;
    band.filter_width_hz = 400;
    band.fist.kind = Fist::Kind::Bug;
    band.fist.spread = 0.12;
    band.fist.dah_ratio = 3.4;
    band.seed = 1234567;
    return band;
}

// These names serve twice: band_field() and set_band_field() take them to reach a field, and they
// are the very keys expected in the store's group. A field that is not listed here is passed over
// by differences() without a word, so a new condition must be added here as well as in
// everything_set().
const QStringList FIELDS = {"noise",
                            "snr_db",
                            "qsb_bandwidth_hz",
                            "flutter_hz",
                            "qrn_per_second",
                            "qrm_stations",
                            "filter_width_hz",
                            "fist",
                            "fist_spread",
                            "fist_dah_ratio",
                            "seed"};

// Gives an empty string when the two bands agree, so tests compare the result with QString() and a
// failure prints which fields moved. An SNR read as its default instead of -7 gives "snr_db: 10,
// not -7"; further fields follow after semicolons.
QString differences(const BandConditions& got, const BandConditions& want)
{
    QStringList differ;
    for (const QString& field : FIELDS) {
        // The comparison is exact, with no tolerance: a value that lost its last digits on the way
        // through the store counts as different, and a NaN differs even from itself.
        if (band_field(got, field) != band_field(want, field))
            differ << QStringLiteral("%1: %2, not %3")
                          .arg(field)
                          .arg(band_field(got, field))
                          .arg(band_field(want, field));
    }
    return differ.join(QStringLiteral("; "));
}

} // namespace

// Every test function, and every row of a data-driven one, gets a new temporary folder with an
// empty training.ini, so no test sees what another stored. Tests write through a
// ConditionsSettings or straight into the store, call reopen(), and read through a new
// ConditionsSettings.
class ConditionsSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Declared after the folder so that it is destroyed before it: a QSettings may still write to
    // its file as it goes.
    std::unique_ptr<QSettings> store;

    QString store_path() const { return dir->filePath(QStringLiteral("training.ini")); }
    // The store as the next run of the program opens it.
    void reopen()
    {
        // A QSettings may hold changes back, and the new object below is built before the
        // assignment destroys the old one, so the old one's destructor would write too late. The
        // old object is gone afterwards: a ConditionsSettings made on it before this call must not
        // be used again.
        store->sync();
        store = std::make_unique<QSettings>(store_path(), QSettings::IniFormat);
    }

  private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<QSettings>(store_path(), QSettings::IniFormat);
    }

    void cleanup()
    {
        // The store goes first because its destructor can still write pending changes, which need
        // the folder to be there.
        store.reset();
        dir.reset();
    }

    // The keys are stored in the training store and beside every answer in
    // the progress store: a key that changed would orphan both.
    void keys_data()
    {
        QTest::addColumn<Preset>("preset");
        QTest::addColumn<QString>("key");
        QTest::newRow("clean") << Preset::Clean << "clean";
        QTest::newRow("weak") << Preset::Weak << "weak";
        QTest::newRow("fading") << Preset::Fading << "fading";
        QTest::newRow("static") << Preset::Static << "static";
        QTest::newRow("busy") << Preset::Busy << "busy";
        QTest::newRow("contest") << Preset::Contest << "contest";
        QTest::newRow("custom") << Preset::Custom << "custom";
    }

    void keys()
    {
        QFETCH(Preset, preset);
        QFETCH(QString, key);
        // Both directions are checked, so a key that is written but no longer recognised on
        // reading fails here too.
        QCOMPARE(ConditionsPresets::key(preset), key);
        QCOMPARE(ConditionsPresets::from_key(key), std::optional<Preset>(preset));
        // Named in both catalogues.
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("pt")}) {
            const LanguageManager lang(language, source_dir() + QStringLiteral("/languages"));
            QVERIFY2(lang.translations.contains(ConditionsPresets::text_key(preset)),
                     qPrintable(language));
        }
    }

    // An answer stored without conditions was heard clean.
    void clean_is_the_answers_default()
    {
        QCOMPARE(AnswerRecord().condition, ConditionsPresets::key(Preset::Clean));
        QCOMPARE(ProgressStore::CLEAN, ConditionsPresets::key(Preset::Clean));
    }

    // from_key() reports an unknown text as no preset at all, not as Clean. The fallback to Clean
    // belongs to ConditionsSettings::preset(), which damaged_preset() tests.
    void no_preset_for_other_texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("capitalised") << "Clean";
        QTest::newRow("a catalogue key") << "conditions_weak";
        QTest::newRow("a newer program's preset") << "aurora";
    }

    void no_preset_for_other_texts()
    {
        QFETCH(QString, text);
        QVERIFY(!ConditionsPresets::from_key(text));
    }

    // Each preset is something the band can do, and each is its own.
    void presets_are_within_ranges_and_apart()
    {
        const BandConditions custom = everything_set();
        // Custom has no values of its own: it hands back the band given as the second argument.
        // Clean, asked without one, must equal a default BandConditions in every field.
        QCOMPARE(differences(ConditionsPresets::conditions(Preset::Custom, custom), custom),
                 QString());
        QCOMPARE(differences(ConditionsPresets::conditions(Preset::Clean), BandConditions()),
                 QString());
        for (Preset preset : ConditionsPresets::all()) {
            const BandConditions band = ConditionsPresets::conditions(preset);
            // bounded() must find nothing to correct, otherwise a preset would change as soon as
            // its values went through it.
            QVERIFY2(ConditionsPresets::same(ConditionsPresets::bounded(band), band),
                     qPrintable(ConditionsPresets::key(preset)));
            // Custom stands for whatever the operator set, so it may equal another preset and is
            // left out on both sides. Clean is skipped only as the first of a pair: each remaining
            // preset still meets it as the other.
            if (preset == Preset::Clean || preset == Preset::Custom)
                continue;
            for (Preset other : ConditionsPresets::all()) {
                if (other != preset && other != Preset::Custom)
                    QVERIFY2(!ConditionsPresets::same(band, ConditionsPresets::conditions(other)),
                             qPrintable(ConditionsPresets::key(preset) + " is " +
                                        ConditionsPresets::key(other)));
            }
        }
        // The contest has every trouble the other presets have, at once.
        const BandConditions contest = ConditionsPresets::conditions(Preset::Contest);
        // The filter is held to exactly 500 Hz, while the other troubles need only be present in
        // some strength.
        QVERIFY(contest.noise && contest.qsb_bandwidth_hz > 0 && contest.qrn_per_second > 0 &&
                contest.qrm_stations > 0 && contest.filter_width_hz == 500);
    }

    void bounded_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("kept");
        // NaN fails every ordering comparison, so a plain clamp to the range would let it through.
        // The rows ask for the field's default instead, 10 dB or a dash ratio of 3, while an
        // infinity goes to the end of the range like any other large value.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("SNR below -15 dB") << "snr_db" << -40.0 << -15.0;
        QTest::newRow("SNR above +40 dB") << "snr_db" << 41.0 << 40.0;
        QTest::newRow("SNR not a number: the default") << "snr_db" << nan << 10.0;
        QTest::newRow("SNR within") << "snr_db" << -3.5 << -3.5;
        // Where 0 means off and the weakest setting lies above it, a value in the gap goes to the
        // nearer of the two. For QSB the middle is 0.025 Hz, so 0.02 turns it off and 0.03 becomes
        // 0.05; flutter turns at 1.5 Hz and the filter at 50 Hz.
        QTest::newRow("QSB nearer off than 0.05 Hz") << "qsb_bandwidth_hz" << 0.02 << 0.0;
        QTest::newRow("QSB nearer 0.05 Hz than off") << "qsb_bandwidth_hz" << 0.03 << 0.05;
        QTest::newRow("QSB negative") << "qsb_bandwidth_hz" << -1.0 << 0.0;
        QTest::newRow("QSB above 1 Hz") << "qsb_bandwidth_hz" << 5.0 << 1.0;
        QTest::newRow("flutter of 1 Hz is off") << "flutter_hz" << 1.0 << 0.0;
        QTest::newRow("flutter of 2 Hz is 3 Hz") << "flutter_hz" << 2.0 << 3.0;
        QTest::newRow("flutter infinite") << "flutter_hz" << inf << 30.0;
        QTest::newRow("QRN negative") << "qrn_per_second" << -0.5 << 0.0;
        QTest::newRow("QRN infinite") << "qrn_per_second" << inf << 10.0;
        QTest::newRow("QRM negative") << "qrm_stations" << -2.0 << 0.0;
        QTest::newRow("QRM beyond five") << "qrm_stations" << 9.0 << 5.0;
        QTest::newRow("filter of 40 Hz is none") << "filter_width_hz" << 40.0 << 0.0;
        QTest::newRow("filter of 60 Hz is 100 Hz") << "filter_width_hz" << 60.0 << 100.0;
        QTest::newRow("filter wider than 3 kHz") << "filter_width_hz" << 9000.0 << 3000.0;
        QTest::newRow("spread beyond half a unit") << "fist_spread" << 0.9 << 0.5;
        QTest::newRow("spread negative") << "fist_spread" << -0.1 << 0.0;
        QTest::newRow("dash ratio below 2.5") << "fist_dah_ratio" << 1.0 << 2.5;
        QTest::newRow("dash ratio not a number") << "fist_dah_ratio" << nan << 3.0;
        QTest::newRow("seed beyond a spin box")
            << "seed" << std::ldexp(1.0, 40) << double(ConditionsPresets::SEED_MAX);
    }

    void bounded()
    {
        QFETCH(QString, field);
        QFETCH(double, given);
        QFETCH(double, kept);
        // Starting from values that are all away from their defaults shows a bounded() that resets
        // a neighbouring field.
        BandConditions band = everything_set();
        set_band_field(band, field, given);
        const BandConditions result = ConditionsPresets::bounded(band);
        QCOMPARE(band_field(result, field), kept);
        // Nothing else moves.
        set_band_field(band, field, kept);
        // With the kept value put into the input, the input is what the whole result should be.
        // Unlike QCOMPARE on doubles, which allows a small tolerance, this also holds the field
        // itself to the exact number.
        QCOMPARE(differences(result, band), QString());
    }

    void a_fresh_store_is_clean()
    {
        const ConditionsSettings settings(*store);
        QCOMPARE(settings.preset(), Preset::Clean);
        QCOMPARE(differences(settings.current(), BandConditions()), QString());
        QCOMPARE(differences(settings.custom(), BandConditions()), QString());
    }

    void custom_values_outlive_the_run()
    {
        // The temporary object is gone at the end of this line, so whatever is read later can only
        // have come through the store. set_custom() also has to select Custom, since no
        // set_preset() call follows.
        ConditionsSettings(*store).set_custom(everything_set());
        reopen();
        const ConditionsSettings settings(*store);
        QCOMPARE(settings.preset(), Preset::Custom);
        QCOMPARE(differences(settings.custom(), everything_set()), QString());
        QCOMPARE(differences(settings.current(), everything_set()), QString());
        // All in one group of the training store, under the names above.
        QCOMPARE(store->childGroups(), QStringList{"conditions"});
        // Inside the group childKeys() gives names without the "conditions/" prefix, as FIELDS has
        // them. Both lists are sorted because the order of the keys is not part of the check; a
        // missing, renamed or additional key fails it.
        store->beginGroup(QStringLiteral("conditions"));
        QStringList keys = store->childKeys();
        store->endGroup();
        keys.sort();
        QStringList expected = FIELDS;
        expected << QStringLiteral("preset");
        expected.sort();
        QCOMPARE(keys, expected);
    }

    // A preset chosen after Custom keeps Custom's values for later.
    void a_preset_leaves_the_custom_values_stored()
    {
        ConditionsSettings settings(*store);
        settings.set_custom(everything_set());
        // Only the choice may change here. current() then follows the preset, while custom() still
        // gives the values stored by the line before.
        settings.set_preset(Preset::Fading);
        reopen();
        const ConditionsSettings later(*store);
        QCOMPARE(later.preset(), Preset::Fading);
        QCOMPARE(differences(later.current(), ConditionsPresets::conditions(Preset::Fading)),
                 QString());
        QCOMPARE(differences(later.custom(), everything_set()), QString());
    }

    void custom_values_are_stored_within_range()
    {
        BandConditions wild = everything_set();
        wild.snr_db = 99;
        wild.qrm_stations = 12;
        ConditionsSettings(*store).set_custom(wild);
        reopen();
        const BandConditions kept = ConditionsSettings(*store).custom();
        // This shows that the values are bounded before they are written. Had 99 and 12 reached
        // the store, reading would have dropped them to the defaults, 10 dB and no stations,
        // instead of giving 40 and 5.
        QCOMPARE(kept.snr_db, 40.0);
        QCOMPARE(kept.qrm_stations, 5);
    }

    // One damaged value gives its own default; every other value is kept.
    // Values out of range were not written by this program: they are not
    // brought into range but dropped.
    void damaged_values_data()
    {
        // The rows differ from bounded_data() on purpose: an SNR of 41 becomes 40 there but 10
        // here, and a flutter of 2 Hz becomes 3 there but 0 here. The values are given as text, as
        // an edited INI file would hold them.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("read");
        QTest::newRow("SNR junk") << "snr_db" << QVariant("loud") << 10.0;
        QTest::newRow("SNR empty") << "snr_db" << QVariant("") << 10.0;
        QTest::newRow("SNR above the range") << "snr_db" << QVariant("41") << 10.0;
        QTest::newRow("SNR below the range") << "snr_db" << QVariant("-15.5") << 10.0;
        QTest::newRow("SNR not a number") << "snr_db" << QVariant("nan") << 10.0;
        QTest::newRow("SNR infinite") << "snr_db" << QVariant("inf") << 10.0;
        // QSettings reads an unquoted comma in an INI value as a list, so a number typed as "3, 4"
        // arrives like this and not as one string.
        QTest::newRow("SNR a list") << "snr_db" << QVariant(QStringList{"3", "4"}) << 10.0;
        QTest::newRow("SNR at the range's end") << "snr_db" << QVariant("-15") << -15.0;
        QTest::newRow("SNR with blanks") << "snr_db" << QVariant(" 7.5 ") << 7.5;
        QTest::newRow("QSB off") << "qsb_bandwidth_hz" << QVariant("0") << 0.0;
        QTest::newRow("QSB in the gap below") << "qsb_bandwidth_hz" << QVariant("0.01") << 0.0;
        QTest::newRow("QSB above") << "qsb_bandwidth_hz" << QVariant("1.5") << 0.0;
        QTest::newRow("flutter in the gap below") << "flutter_hz" << QVariant("2") << 0.0;
        QTest::newRow("flutter at the top") << "flutter_hz" << QVariant("30") << 30.0;
        QTest::newRow("QRN negative") << "qrn_per_second" << QVariant("-1") << 0.0;
        QTest::newRow("QRN at the top") << "qrn_per_second" << QVariant("10") << 10.0;
        QTest::newRow("QRM six stations") << "qrm_stations" << QVariant("6") << 0.0;
        QTest::newRow("QRM fractional") << "qrm_stations" << QVariant("2.5") << 0.0;
        QTest::newRow("QRM negative") << "qrm_stations" << QVariant("-1") << 0.0;
        QTest::newRow("filter in the gap below") << "filter_width_hz" << QVariant("50") << 0.0;
        QTest::newRow("filter too wide") << "filter_width_hz" << QVariant("3001") << 0.0;
        // The fist is stored by name, but band_field() gives its kind as a number. An unknown name
        // reads as 0, the default kind, and straight_key as 3.
        QTest::newRow("fist unknown") << "fist" << QVariant("lefty") << 0.0;
        QTest::newRow("fist straight key") << "fist" << QVariant("straight_key") << 3.0;
        QTest::newRow("spread beyond half") << "fist_spread" << QVariant("0.6") << 0.0;
        QTest::newRow("dash ratio of 5") << "fist_dah_ratio" << QVariant("5") << 3.0;
        QTest::newRow("seed negative") << "seed" << QVariant("-1") << 0.0;
        QTest::newRow("seed fractional") << "seed" << QVariant("1.5") << 0.0;
        // One more than the largest signed 32-bit integer; the next row holds that largest value,
        // which is still accepted.
        QTest::newRow("seed too big") << "seed" << QVariant("2147483648") << 0.0;
        QTest::newRow("seed at the top") << "seed" << QVariant("2147483647") << 2147483647.0;
        QTest::newRow("noise: only true is true") << "noise" << QVariant("yes") << 0.0;
        QTest::newRow("noise in capitals") << "noise" << QVariant("TRUE") << 1.0;
    }

    void damaged_values()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, stored);
        QFETCH(double, read);
        // The whole band is stored first and one key is then overwritten directly, past the checks
        // of set_custom(). In the other order set_custom() would replace the damaged value and the
        // test would prove nothing.
        ConditionsSettings(*store).set_custom(everything_set());
        store->setValue(QStringLiteral("conditions/") + field, stored);
        reopen();
        const BandConditions kept = ConditionsSettings(*store).custom();
        QCOMPARE(band_field(kept, field), read);
        BandConditions expected = everything_set();
        set_band_field(expected, field, read);
        QCOMPARE(differences(kept, expected), QString());
    }

    void damaged_preset_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Preset>("read");
        // An invalid QVariant marks the row in which no preset is stored at all. The rows below
        // show that blanks around a key are ignored, but capitals are not.
        QTest::newRow("absent") << QVariant() << Preset::Clean;
        QTest::newRow("unknown") << QVariant("aurora") << Preset::Clean;
        QTest::newRow("capitalised") << QVariant("Contest") << Preset::Clean;
        QTest::newRow("a list") << QVariant(QStringList{"weak", "busy"}) << Preset::Clean;
        QTest::newRow("with blanks") << QVariant(" busy ") << Preset::Busy;
        QTest::newRow("custom") << QVariant("custom") << Preset::Custom;
    }

    void damaged_preset()
    {
        QFETCH(QVariant, stored);
        QFETCH(Preset, read);
        // Storing an invalid QVariant would still create the key, so the absent case must not call
        // setValue().
        if (stored.isValid())
            store->setValue(ConditionsSettings::PRESET_KEY, stored);
        reopen();
        QCOMPARE(ConditionsSettings(*store).preset(), read);
    }

    // Both exercises hold the one training settings object: whatever either
    // chooses is announced to both.
    void every_choice_is_announced()
    {
        TrainingSettings training(*store);
        // Held by reference, since the signal has to come from the object the training settings
        // own. The spy is connected before the first choice, so its count starts at 0.
        ConditionsSettings& conditions = training.conditions();
        QSignalSpy spy(&conditions, &ConditionsSettings::conditions_changed);
        conditions.set_preset(Preset::Weak);
        QCOMPARE(spy.count(), 1);
        // Chosen again: still told, as the Koch lesson is.
        conditions.set_preset(Preset::Weak);
        QCOMPARE(spy.count(), 2);
        // Storing every custom value and switching the preset is one choice and is announced once,
        // so the count goes from 2 to 3.
        conditions.set_custom(everything_set());
        QCOMPARE(spy.count(), 3);
        QCOMPARE(conditions.preset(), Preset::Custom);
    }
};

// Nothing here shows a widget, so the test runs on a QCoreApplication and needs no display. The
// moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ConditionsSettingsTest)
#include "conditions_settings_test.moc"
