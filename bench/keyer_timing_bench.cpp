// Keyer timing with the paddle simulated at the hidapi boundary (the stand-in
// library, following a script) and the real decoder tab, timers and audio
// output (SDL dummy driver unless SDL_AUDIODRIVER says otherwise).
//
// Prints, for a held dot paddle at 5, 20 and 50 WPM, the error of each
// sidetone start against the ideal schedule (the previous start plus one
// element and one unit of gap), and the time from a paddle report becoming
// readable to the sidetone being started.
#include "audio/sdl_audio_output.h"
#include "common/clock.h"
#include "decoder/decoder_tab.h"
#include "decoder/hid_paddle_device.h"
#include "fake_hidapi.h"
#include "language_manager.h"

#include <QApplication>
#include <QDial>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <hidapi.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Forwards to the real output and notes when each tone was handed over.
class TimedAudio final : public AudioOutput {
public:
    TimedAudio(AudioOutput& output, const Clock& time_source) : real(output), clock(time_source) {}
    bool is_open() const override { return true; }
    void play_tone(Samples samples) override
    {
        starts.push_back(clock.now());
        real.play_tone(std::move(samples));
    }
    bool play_clip(const QString& path, QString& error) override { return real.play_clip(path, error); }
    bool clip_playing() const override { return real.clip_playing(); }
    std::vector<double> starts;

private:
    AudioOutput& real;
    const Clock& clock;
};

struct Stats {
    double mean, p99, max;
};

Stats stats_ms(std::vector<double> values)
{
    if (values.empty())
        return {0, 0, 0};
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    const std::size_t p99 = std::min(values.size() - 1, values.size() * 99 / 100);
    return {sum / values.size() * 1000, values[p99] * 1000, values.back() * 1000};
}

void run_for(QApplication& app, int ms)
{
    QTimer::singleShot(ms, &app, &QApplication::quit);
    app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // The script: a 4 s hold of the dot paddle per speed, then 60 taps at
    // random phases 400 ms apart for the report-to-sidetone figure.
    QTemporaryFile script;
    script.open();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0.0, 5.0);
    const std::vector<int> speeds = {5, 20, 50};
    QByteArray text = "0 plug\n";
    double t = 1000;
    std::vector<std::pair<double, double>> holds; // script ms: start, end
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        holds.emplace_back(t, t + 4000);
        text += QByteArray::number(t) + " 1 0\n" + QByteArray::number(t + 4000) + " 0 0\n";
        t += 6000;
    }
    script.write(text);
    script.flush();
    qputenv("FAKE_HIDAPI_SCRIPT", script.fileName().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    SteadyClock clock;
    hid_init();
    const double script_zero = clock.now();

    SdlAudioOutput sdl;
    sdl.open();
    QApplication app(argc, argv);
    TimedAudio audio(sdl, clock);
    HidPaddleDevice paddle;
    WallClock wall;
    QSettings settings;
    LanguageManager lang;
    DecoderTab tab(settings, lang, Platform{paddle, audio, clock, wall});

    std::printf("Keyer timing (held dot paddle; error = start - (previous start + 2 units))\n");
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        tab.wpm_dial->setValue(speeds[i]);
        audio.starts.clear();
        const double until = script_zero + holds[i].second / 1000.0 + 0.5;
        run_for(app, static_cast<int>((until - clock.now()) * 1000));
        std::vector<double> errors;
        const double unit = 1.2 / speeds[i];
        for (std::size_t k = 1; k < audio.starts.size(); ++k)
            errors.push_back(audio.starts[k] - audio.starts[k - 1] - 2 * unit);
        const Stats s = stats_ms(errors);
        std::printf("  %2d WPM: %3zu elements, onset error mean %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    speeds[i], audio.starts.size(), s.mean, s.p99, s.max);
    }

    // Taps at random phases against the 5 ms loop: each report is handed to
    // the stand-in library from a timer and the latency runs from there.
    audio.starts.clear();
    tab.wpm_dial->setValue(50);
    std::vector<double> reports;
    std::vector<double> latencies;
    for (int i = 0; i < 100; ++i) {
        run_for(app, 395 + static_cast<int>(phase(random)));
        QTimer::singleShot(static_cast<int>(phase(random)), &app, [&] {
            audio.starts.clear();
            fake_hidapi_queue_report(1, 0);
            reports.push_back(clock.now());
        });
        run_for(app, 15);
        fake_hidapi_queue_report(0, 0);
        if (!audio.starts.empty() && !reports.empty())
            latencies.push_back(audio.starts.front() - reports.back());
    }
    const Stats s = stats_ms(latencies);
    std::printf("Report to sidetone start (%zu taps): mean %.2f ms, p99 %.2f ms, max %.2f ms\n",
                latencies.size(), s.mean, s.p99, s.max);
    std::printf("  plus the device buffer: %d frames = %.1f ms\n", SdlAudioOutput::BUFFER_FRAMES,
                SdlAudioOutput::BUFFER_FRAMES * 1000.0 / AudioOutput::SAMPLE_RATE);
    hid_exit();
    return 0;
}
