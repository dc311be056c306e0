// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's settings without any widget: read from a settings file,
// changed, announced and written back under the keys the program has always
// used, in the forms it has always written.
#include "keying/engine/operator_settings.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs OperatorSettings against a real INI file in a temporary directory that lives as long as the
// test object. Each test opens that file through store(), builds an OperatorSettings on it and
// checks current(), the changed signal or the stored text. The file is shared by the tests, so
// init() has to empty it before each one.
class OperatorSettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Every call gives a new QSettings on the same path, so a test can write through one object
    // and read through another. QSettings cannot be copied; returning the temporary directly
    // constructs it in the caller.
    QSettings store() const
    {
        return QSettings(dir.filePath(QStringLiteral("main.ini")), QSettings::IniFormat);
    }

  private slots:
    // Qt Test calls this before every data row too, so keys stored by one row cannot leak into the
    // next.
    void init() { store().clear(); }

    void stored_values_are_read_into_range_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("effective");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("soft");
        QTest::newRow("nothing stored") << QVariantMap{} << 0 << "basic" << false << false;
        // The flag text is matched without regard to case: "TRUE" counts as true just as "true"
        // does.
        QTest::newRow("all set") << QVariantMap{{"effective_wpm", "12"},
                                                {"keyer_mode", "iambic_b"},
                                                {"adaptive_lock", "true"},
                                                {"soft_edges", "TRUE"}}
                                 << 12 << "iambic_b" << true << true;
        // Out-of-range speeds are clamped, not replaced by the default: 80 becomes 50 here, and -4
        // becomes 0 in the next row.
        QTest::newRow("effective beyond the top")
            << QVariantMap{{"effective_wpm", "80"}} << 50 << "basic" << false << false;
        QTest::newRow("effective negative")
            << QVariantMap{{"effective_wpm", "-4"}} << 0 << "basic" << false << false;
        // An unknown mode name falls back to basic, and flag texts such as "1" or "on" read as
        // false.
        QTest::newRow("unknown mode, junk flags")
            << QVariantMap{{"keyer_mode", "cootie"}, {"adaptive_lock", "1"}, {"soft_edges", "on"}}
            << 0 << "basic" << false << false;
    }

    void stored_values_are_read_into_range()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, effective);
        QFETCH(QString, mode);
        QFETCH(bool, lock);
        QFETCH(bool, soft);
        // The values must be in the file before OperatorSettings is constructed, as no separate
        // load call follows.
        QSettings file = store();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            file.setValue(it.key(), it.value());
        const OperatorSettings settings(file);
        QCOMPARE(settings.current().effective_wpm, effective);
        QCOMPARE(keyer_modes::name(settings.current().keyer_mode), mode);
        QCOMPARE(settings.current().adaptive_lock, lock);
        QCOMPARE(settings.current().soft_edges, soft);
    }

    // Every change is announced once, brought into range; the same
    // settings again say nothing.
    void changes_are_announced_once()
    {
        QSettings file = store();
        OperatorSettings settings(file);
        QSignalSpy changed(&settings, &OperatorSettings::changed);
        KeyingSettings next = settings.current();
        next.wpm = 99;
        next.frequency = 10;
        settings.set(next);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(settings.current().wpm, OperatorSettings::WPM_MAX);
        QCOMPARE(settings.current().frequency, OperatorSettings::FREQ_MIN);
        // next still holds the raw 99 and 10, so this stays silent only if the comparison is made
        // after clamping.
        settings.set(next);
        settings.set(settings.current());
        QCOMPARE(changed.size(), 1);
        // Not stored until saved.
        QVERIFY(!file.contains(QStringLiteral("wpm")));
    }

    void save_writes_every_key_as_before()
    {
        {
            // The inner scope destroys both objects before the file is reopened; settings,
            // declared last, goes first.
            QSettings file = store();
            OperatorSettings settings(file);
            KeyingSettings next;
            next.wpm = 27;
            next.frequency = 640;
            // Zero is a real value here and must be stored as "0", not skipped.
            next.volume = 0;
            next.iambic = true;
            next.soft_edges = false;
            next.effective_wpm = 15;
            next.keyer_mode = KeyerModeKind::ultimatic;
            next.adaptive_lock = true;
            settings.set(next);
            settings.save();
        }
        const QSettings file = store();
        QCOMPARE(file.value("wpm").toString(), QStringLiteral("27"));
        QCOMPARE(file.value("frequency").toString(), QStringLiteral("640"));
        QCOMPARE(file.value("volume").toString(), QStringLiteral("0"));
        QCOMPARE(file.value("iambic").toString(), QStringLiteral("true"));
        QCOMPARE(file.value("soft_edges").toString(), QStringLiteral("false"));
        QCOMPARE(file.value("effective_wpm").toString(), QStringLiteral("15"));
        QCOMPARE(file.value("keyer_mode").toString(), QStringLiteral("ultimatic"));
        QCOMPARE(file.value("adaptive_lock").toString(), QStringLiteral("true"));
        QSettings again = store();
        QCOMPARE(OperatorSettings(again).current().wpm, 27);
    }
};

// A core application is enough, since no widget is involved.
QTEST_GUILESS_MAIN(OperatorSettingsTest)
#include "operator_settings_test.moc"
