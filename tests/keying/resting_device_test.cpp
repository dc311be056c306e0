// SPDX-License-Identifier: GPL-3.0-or-later
// The sound device rests while the stream attached to it has nothing to make:
// its thread stops asking for blocks once the stream has been at rest for a
// while, is woken by whatever hands something in, and never keeps a caller
// that needs the mixer waiting. Runs SDL's real sound thread (dummy driver).
#include "audio/sample_stream.h"
#include "audio/sdl_audio_output.h"
#include "audio/tone.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

using Device = std::unique_ptr<SdlAudioOutput>;
using DeviceCall = std::function<void(Device&)>;
Q_DECLARE_METATYPE(DeviceCall)

namespace {

// A stream whose rest the test decides; counts what the device asks of it.
class ScriptedStream final : public SampleStream {
  public:
    void render(std::int16_t*, int, double) override { blocks.fetch_add(1); }
    bool at_rest() const override { return resting.load(); }
    void resumed() override { resumes.fetch_add(1); }

    std::atomic<bool> resting{true};
    std::atomic<int> blocks{0};
    std::atomic<int> resumes{0};
};

// Long enough that a call which forgot to wake the thread would be seen
// waiting for the thread's own look, short enough to end the test if so.
constexpr int UNWOKEN_LOOK_MS = 100000;
constexpr int CALL_RETURNS_MS = 30000;

} // namespace

class RestingDeviceTest : public QObject {
    Q_OBJECT

  private:
    void wait_for_rest(SdlAudioOutput& audio)
    {
        QTRY_VERIFY_WITH_TIMEOUT(audio.rests() >= 1, 20000);
        // Asleep in the mixer's hook: no block is asked for any more.
        const int blocks = stream.blocks.load();
        QTest::qWait(300);
        QCOMPARE(stream.blocks.load(), blocks);
    }

    ScriptedStream stream;

  private slots:
    void init()
    {
        stream.resting = true;
        stream.blocks = 0;
        stream.resumes = 0;
    }

    void rests_when_quiet_and_wakes_when_handed_something()
    {
        SdlAudioOutput audio(UNWOKEN_LOOK_MS);
        QVERIFY(audio.open());
        QVERIFY(audio.attach_stream(&stream));
        wait_for_rest(audio);
        QCOMPARE(stream.resumes.load(), 0);
        // A paddle edge: the stream is busy and the device is woken.
        const int blocks = stream.blocks.load();
        stream.resting = false;
        audio.wake_stream();
        QTRY_VERIFY_WITH_TIMEOUT(stream.blocks.load() > blocks + 20, 20000);
        QCOMPARE(stream.resumes.load(), 1);
        QCOMPARE(audio.rests(), 1);
        audio.attach_stream(nullptr);
    }

    void never_rests_while_the_stream_is_busy_or_a_tone_sounds_data()
    {
        QTest::addColumn<bool>("stream_busy");
        QTest::addColumn<bool>("tone_sounding");
        QTest::newRow("stream busy") << true << false;
        QTest::newRow("a tone on a mixer channel") << false << true;
    }
    void never_rests_while_the_stream_is_busy_or_a_tone_sounds()
    {
        QFETCH(bool, stream_busy);
        QFETCH(bool, tone_sounding);
        SdlAudioOutput audio(UNWOKEN_LOOK_MS);
        QVERIFY(audio.open());
        stream.resting = !stream_busy;
        QVERIFY(audio.attach_stream(&stream));
        if (tone_sounding) // longer than the test
            audio.play_tone(generate_tone(700, 8.0, 10).value());
        // Twice the silence after which a quiet device rests, in blocks asked.
        const int blocks =
            static_cast<int>(2 * SdlAudioOutput::REST_AFTER_SECONDS * AudioOutput::SAMPLE_RATE /
                             SdlAudioOutput::BUFFER_FRAMES);
        QTRY_VERIFY_WITH_TIMEOUT(stream.blocks.load() >= blocks, 30000);
        QCOMPARE(audio.rests(), 0);
        audio.attach_stream(nullptr);
    }

    // Every call that needs the mixer's lock, which the resting thread holds.
    void calls_while_resting_wake_the_device_data()
    {
        QTest::addColumn<DeviceCall>("call");
        QTest::newRow("play a tone")
            << DeviceCall([](Device& d) { d->play_tone(generate_tone(700, 0.06, 50).value()); });
        QTest::newRow("is a clip playing")
            << DeviceCall([](Device& d) { QVERIFY(!d->clip_playing()); });
        QTest::newRow("detach the stream")
            << DeviceCall([](Device& d) { d->attach_stream(nullptr); });
        QTest::newRow("close the device") << DeviceCall([](Device& d) { d.reset(); });
    }
    void calls_while_resting_wake_the_device()
    {
        QFETCH(DeviceCall, call);
        auto audio = std::make_unique<SdlAudioOutput>(UNWOKEN_LOOK_MS);
        QVERIFY(audio->open());
        QVERIFY(audio->attach_stream(&stream));
        wait_for_rest(*audio);
        QElapsedTimer timer;
        timer.start();
        call(audio);
        QVERIFY2(timer.elapsed() < CALL_RETURNS_MS, "the call waited for the resting thread");
        if (audio)
            audio->attach_stream(nullptr);
    }
};

QTEST_GUILESS_MAIN(RestingDeviceTest)
#include "resting_device_test.moc"
