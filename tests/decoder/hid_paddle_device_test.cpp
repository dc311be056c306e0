// The paddle over hidapi, with the stand-in hidapi library linked in and a
// temporary folder standing for /dev: a failed look costs a new enumeration
// only when the hidraw nodes change (or after the safety interval).
#include "common/platform.h"
#include "decoder/decoder_tab.h"
#include "decoder/hid_paddle_device.h"
#include "fake_hidapi.h"
#include "language_manager.h"
#include "support/manual_clock.h"
#include "support/recording_audio_output.h"

#include <QSettings>
#include <QTimer>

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

    void decoder_rests_without_a_paddle_and_wakes_when_one_arrives()
    {
        HidPaddleDevice paddle(dev.path());
        ManualClock clock;
        RecordingAudioOutput audio;
        QSettings settings;
        LanguageManager lang;
        DecoderTab tab(settings, lang, Platform{paddle, audio, clock, clock});
        QCOMPARE(tab.timer->interval(), DecoderTab::RESTING_POLL_MS);
        fake_hidapi_set_present(true);
        touch("hidraw5"); // inotify tells the decoder at once, well before the resting poll
        QTRY_VERIFY_WITH_TIMEOUT(tab.device_present(), 900);
        QCOMPARE(tab.timer->interval(), DecoderTab::POLL_MS);
        // Unplugged: the read fails, and with nothing to time the loop rests again.
        fake_hidapi_set_present(false);
        tab.update_loop();
        QVERIFY(!tab.device_present());
        QCOMPARE(tab.timer->interval(), DecoderTab::RESTING_POLL_MS);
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
