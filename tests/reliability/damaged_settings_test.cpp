// SPDX-License-Identifier: GPL-3.0-or-later
// The main settings store damaged (binary junk) or impossible to write (a
// folder where the file should be, a file where the settings folder should
// be; chmod would not stop a test running as root): the real start-up comes
// up with the defaults, Save still shows its "Settings saved." box, and the
// program exits with 0 without harming what is there.
#include "program_sandbox.h"
#include "watched_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <random>

namespace {

QByteArray junk(int size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    return bytes;
}

} // namespace

class DamagedSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void defaults_and_save_still_reports_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("binary junk") << "junk";
        QTest::newRow("junk after a section header") << "header_junk";
        QTest::newRow("a folder where the file should be") << "folder";
        QTest::newRow("a file where the settings folder should be") << "home_is_file";
    }

    void defaults_and_save_still_reports()
    {
        QFETCH(QString, damage);
        ProgramSandbox sandbox;
        QProcessEnvironment env = sandbox.environment();
        if (damage == "junk") {
            QVERIFY(sandbox.write_settings(junk(4096, 1)));
        } else if (damage == "header_junk") {
            QVERIFY(sandbox.write_settings("[General]\nwpm=35\n" + junk(4096, 2)));
        } else if (damage == "folder") {
            QVERIFY(QDir().mkpath(sandbox.settings_file()));
        } else {
            QFile file(sandbox.path("not-a-folder"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            env.insert("XDG_CONFIG_HOME", file.fileName());
        }
        WatchedProcess program;
        const QString report_file = sandbox.path("report.json");
        QVERIFY(program.start(RELIABILITY_CLIENT, {"--save-at", "300", "--out", report_file}, env));
        QVERIFY(program.wait_for(
            [](const QList<QJsonObject>& lines) {
                for (const QJsonObject& line : lines)
                    if (line.value("event") == QStringLiteral("saved"))
                        return true;
                return false;
            },
            60000));
        program.terminate();
        QVERIFY(program.finish(60000));
        QVERIFY(!program.crashed());
        QCOMPARE(program.exit_code(), 0);

        const QJsonObject report = ProgramSandbox::read_json(report_file);
        QVERIFY(!report.isEmpty());
        qInfo("store status after saving: %d", report.value("settings_status").toInt());
        QCOMPARE(report.value("info_box_seen").toBool(), true);
        QCOMPARE(report.value("info_box_text").toString(), QStringLiteral("Settings saved."));
        // Junk after a good line keeps that line; everything else is default.
        QCOMPARE(report.value("wpm").toInt(), damage == "header_junk" ? 35 : 20);
        QCOMPARE(report.value("frequency").toInt(), 700);
        QCOMPARE(report.value("volume").toInt(), 50);
        QCOMPARE(report.value("iambic").toBool(true), false);
        QCOMPARE(report.value("nickname").toString(), QStringLiteral("Operador"));
        QCOMPARE(report.value("language").toString(), QStringLiteral("en"));
        if (damage == "folder")
            QVERIFY(QFileInfo(sandbox.settings_file()).isDir());
    }
};

QTEST_GUILESS_MAIN(DamagedSettingsTest)
#include "damaged_settings_test.moc"
