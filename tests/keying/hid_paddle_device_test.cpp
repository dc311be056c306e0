// SPDX-License-Identifier: GPL-3.0-or-later
// The paddle over hidapi, with the stand-in hidapi library linked in and a
// temporary folder standing for /dev: a failed look costs a new enumeration
// only when the hidraw nodes change (or after the safety interval).
#include "common/clock.h"
#include "fake_hidapi.h"
#include "keying/engine/keying_engine.h"
#include "keying/paddle/hid_paddle_device.h"
#include "keying/paddle/paddle_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <hidapi.h>

#include <sys/stat.h>

class HidPaddleDeviceTest : public QObject {
    Q_OBJECT
  private slots:
    void init()
    {
        fake_hidapi_reset();
        QVERIFY(dev.isValid());
    }

    void opens_a_present_interface_and_reads_reports()
    {
        fake_hidapi_set_present(true);
        HidPaddleDevice paddle(dev.path());
        QVERIFY(paddle.open());
        fake_hidapi_queue_report(1, 0);
        unsigned char report[2] = {9, 9};
        QCOMPARE(paddle.read(report, 2, 1), 2);
        QCOMPARE(report[0], 1);
        QCOMPARE(report[1], 0);
        QCOMPARE(paddle.read(report, 2, 1), 0); // nothing new within 1 ms
    }

    void absent_interface_is_enumerated_again_only_when_nodes_change()
    {
        HidPaddleDevice paddle(dev.path());
        QVERIFY(!paddle.open());
        for (int i = 0; i < 200; ++i) // a second of 5 ms ticks, minus a little
            QVERIFY(!paddle.open());
        QCOMPARE(paddle.open_attempts(), 1L);

        // Plugged in: the node appears, and then udev sets its permissions.
        fake_hidapi_set_present(true);
        touch("hidraw3");
        QVERIFY(paddle.open());
        QCOMPARE(paddle.open_attempts(), 2L);
    }

    void permission_change_of_a_node_triggers_a_new_look()
    {
        touch("hidraw0");
        HidPaddleDevice paddle(dev.path());
        QVERIFY(!paddle.open());
        fake_hidapi_set_present(true);
        QVERIFY(!paddle.open()); // nothing changed on disk yet
        QVERIFY(::chmod(QFile::encodeName(dev.filePath("hidraw0")).constData(), 0660) == 0);
        QVERIFY(paddle.open());
    }

    void safety_interval_retries_without_any_change()
    {
        HidPaddleDevice paddle(dev.path());
        QVERIFY(!paddle.open());
        fake_hidapi_set_present(true);
        QTRY_VERIFY_WITH_TIMEOUT(paddle.open(), 5000);
    }

    void unplug_fails_the_read_and_replug_reopens()
    {
        fake_hidapi_set_present(true);
        HidPaddleDevice paddle(dev.path());
        QVERIFY(paddle.open());
        fake_hidapi_set_present(false);
        unsigned char report[2];
        QCOMPARE(paddle.read(report, 2, 1), -1);
        paddle.close();
        QVERIFY(!paddle.is_open());
        // Right after a drop the next look is immediate, whatever the nodes.
        fake_hidapi_set_present(true);
        QVERIFY(paddle.open());
    }

    void thousand_replugs_leave_no_handle_open()
    {
        HidPaddleDevice paddle(dev.path());
        unsigned char report[2];
        for (int i = 0; i < 1000; ++i) {
            fake_hidapi_set_present(true);
            QVERIFY(paddle.open());
            fake_hidapi_queue_report(1, 1);
            QCOMPARE(paddle.read(report, 2, 0), 2);
            fake_hidapi_set_present(false);
            QCOMPARE(paddle.read(report, 2, 0), -1);
            paddle.close();
        }
        QCOMPARE(fake_hidapi_open_handles(), 0L);
    }

    // The paddle's reader thread sleeps while no paddle is there, and the
    // folder's watch wakes it at once when one arrives, long before the
    // one-second safety look.
    void reader_rests_without_a_paddle_and_wakes_when_one_arrives()
    {
        HidPaddleDevice paddle(dev.path());
        SteadyClock clock;
        KeyingEngine engine(clock);
        PaddleReader reader(paddle, engine);
        reader.start();
        QTest::qWait(300);
        QVERIFY(!reader.present());
        const long looks = fake_hidapi_open_calls();
        QVERIFY2(looks <= 1, qPrintable(QString::number(looks)));
        fake_hidapi_set_present(true);
        touch("hidraw5");
        QTRY_VERIFY_WITH_TIMEOUT(reader.present(), 900);
        // Unplugged: the blocking read fails, and the reader rests again.
        fake_hidapi_set_present(false);
        QTRY_VERIFY_WITH_TIMEOUT(!reader.present(), 900);
        reader.stop();
        QCOMPARE(fake_hidapi_open_handles(), 0L);
    }

  private:
    void touch(const QString& name)
    {
        QFile file(dev.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dev;
};

QTEST_MAIN(HidPaddleDeviceTest)
#include "hid_paddle_device_test.moc"
