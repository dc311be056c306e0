// SPDX-License-Identifier: GPL-3.0-or-later
// The paddle unplugged and plugged in again a thousand times while it is
// keyed, simulated at the hidapi boundary (the stand-in library linked in, a
// temporary folder standing for /dev where the hidraw node comes and goes),
// with the real decoder tab, keying engine, paddle reader and HidPaddleDevice,
// the engine's stream made block by block on a hand-moved clock. Nothing may
// crash or leak a handle, the paddles must read open whenever the paddle is
// away, and memory must not grow with the cycles.
#include "audio/audio_output.h"
#include "common/language_manager.h"
#include "decoder/decoder_tab.h"
#include "fake_hidapi.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_station.h"
#include "keying/engine/operator_settings.h"
#include "keying/paddle/hid_paddle_device.h"
#include "keying/paddle/paddle_reader.h"
#include "keying/reading/character_stream.h"
#include "support/decoder_controls.h"
#include "support/manual_clock.h"
#include "support/process_memory.h"
#include "support/test_environment.h"
#include "wiring/platform.h"
#include "wiring/tab_context.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <hidapi.h>

#include <random>

namespace {

// Keeps nothing, so memory shows only what the decoder and the engine hold.
class SilentAudio final : public AudioOutput {
  public:
    bool is_open() const override { return true; }
    void play_tone(Samples) override {}
    bool play_clip(const QString&, QString&) override { return false; }
    bool clip_playing() const override { return false; }
};

} // namespace

class PaddleReplugTest : public QObject {
    Q_OBJECT
  private slots:
    void thousand_replugs_while_keying()
    {
        QTemporaryDir dev;
        QTemporaryDir config;
        QVERIFY(dev.isValid() && config.isValid());
        hid_init();
        fake_hidapi_reset();
        QSettings settings(config.filePath("main.ini"), QSettings::IniFormat);
        LanguageManager lang(QStringLiteral("en"), source_dir() + QStringLiteral("/languages"));
        HidPaddleDevice paddle(dev.path());
        SilentAudio audio;
        ManualClock clock;
        ManualClock wall;
        const Platform platform{paddle, audio, clock, wall};
        KeyingStation station(paddle, audio, clock, false);
        KeyingEngine& engine = station.engine();
        OperatorSettings operator_settings(settings);
        engine.follow(operator_settings);
        CharacterStream characters(engine);
        DecoderTab tab(TabContext{settings, lang, platform, engine, characters, operator_settings});
        tab.set_shown(true);
        long sidetones = 0;
        bool dot = false;
        bool dash = false;
        QObject::connect(&engine, &KeyingEngine::element_started,
                         [&](QChar, double, KeyingEngine::Route) { ++sidetones; });
        QObject::connect(&engine, &KeyingEngine::paddles_changed, [&](bool d, bool a, double) {
            dot = d;
            dash = a;
        });
        const QString node = dev.filePath("hidraw0");
        Samples block(256);
        auto tick = [&] {
            clock.advance(256.0 / AudioOutput::SAMPLE_RATE);
            station.paddle_reader().poll();
            std::fill(block.begin(), block.end(), 0);
            engine.render(block.data(), 256, clock.now());
            engine.publish_pending();
        };
        auto present = [&] { return station.paddle_reader().present(); };

        std::mt19937 random(9);
        std::uniform_int_distribution<int> paddles(1, 3); // dot, dash, both
        std::uniform_int_distribution<int> held_ticks(0, 60);
        double rss_after_100 = 0;
        int absent_ticks = 0;
        for (int cycle = 1; cycle <= 1000; ++cycle) {
            // Plugged in: the node appears and the interface answers.
            QFile(node).open(QIODevice::WriteOnly);
            fake_hidapi_set_present(true);
            tick();
            QVERIFY2(present(), qPrintable(QString::number(cycle)));

            // Keyed for a while (possibly not at all), then unplugged with the
            // contact still closed: in the middle of an element or a gap.
            const int which = paddles(random);
            fake_hidapi_queue_report(which & 1 ? 1 : 0, which & 2 ? 1 : 0);
            tick();
            tick(); // the edge lands a fixed delay after it was read
            QCOMPARE(dot, (which & 1) != 0);
            QCOMPARE(dash, (which & 2) != 0);
            for (int k = held_ticks(random); k > 0; --k)
                tick();
            QCOMPARE(fake_hidapi_open_handles(), 1L);

            fake_hidapi_set_present(false);
            QFile::remove(node);
            tick();
            for (int k = 0; k < 5; ++k, ++absent_ticks) {
                tick();
                QVERIFY(!dot && !dash);
                QVERIFY(!present());
            }
            QCOMPARE(fake_hidapi_open_handles(), 0L);
            // Letting the keyer finish what it was doing, so every cycle
            // decodes a character like a real one would.
            for (int k = 0; k < 100; ++k)
                tick();
            if (cycle == 100)
                rss_after_100 = process_memory::status_kb("VmRSS");
        }
        const double rss_end = process_memory::status_kb("VmRSS");
        qInfo("1000 replugs: %ld sidetones, %lld characters decoded, %ld hid_open calls; RSS "
              "%.1f MB after 100 cycles, %.1f MB after 1000",
              sidetones, static_cast<long long>(DecoderControls(tab).decoded_text().size()),
              fake_hidapi_open_calls(), rss_after_100 / 1024, rss_end / 1024);
        QCOMPARE(fake_hidapi_open_handles(), 0L);
        QVERIFY(sidetones >= 1000);
        QVERIFY(!DecoderControls(tab).decoded_text().isEmpty());
        // The decoded text and its history keep no undo record of each line.
        QCOMPARE(DecoderControls(tab).history_text->document()->availableUndoSteps(), 0);
        QCOMPARE(DecoderControls(tab).output_text->document()->availableUndoSteps(), 0);
        // Generous: what grows legitimately is the decoded text and its
        // history, a few hundred kilobytes here.
        if (RSS_BOUNDS_APPLY)
            QVERIFY2(rss_end - rss_after_100 < 16 * 1024, qPrintable(QString::number(rss_end)));
        hid_exit();
    }
};

QTEST_MAIN(PaddleReplugTest)
#include "paddle_replug_test.moc"
