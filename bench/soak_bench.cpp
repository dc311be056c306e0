// SPDX-License-Identifier: GPL-3.0-or-later
// Soak: continuous keying at 50 WPM in real time for an hour (or --seconds N),
// through the real decoder tab and keying engine with its own threads, the
// real SDL audio output (dummy driver unless SDL_AUDIODRIVER says otherwise)
// and the paddle simulated at the hidapi boundary (the stand-in library,
// driven in-process).
//
// The operator keys "SOS " over and over with the single paddles: the dot
// paddle is pressed for S, the dash paddle for O, and each is let go as soon
// as the keyer has started the third element, so the letters come out whole
// whatever the timer jitter. Prints, for the first and the last minute, the
// error of each element start against the ideal (previous start + previous
// element + one unit) as the engine reports it on its sample clock, the
// resident memory at start and end and its peak, the most tones the output
// held at once (the sidetone holds none: it is made in the stream), and how
// much of the text decoded as keyed.
//
// --check: exit 1 if the tones held or memory grew past generous bounds
// (used by the short form in the test command; no timing is asserted).
#include "audio/sdl_audio_output.h"
#include "common/clock.h"
#include "common/language_manager.h"
#include "decoder/decoder_tab.h"
#include "fake_hidapi.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_station.h"
#include "keying/engine/operator_settings.h"
#include "keying/paddle/hid_paddle_device.h"
#include "keying/reading/character_stream.h"
#include "support/decoder_controls.h"
#include "support/process_memory.h"
#include "wiring/tab_context.h"

#include <QApplication>
#include <QDial>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <hidapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WPM = 50;
constexpr double UNIT = 1.2 / WPM;
constexpr const char* WORD = "SOS";

struct Stats {
    std::size_t count;
    double mean, p99, max_abs;
};

Stats stats_ms(std::vector<double> values)
{
    if (values.empty())
        return {0, 0, 0, 0};
    double sum = 0, worst = 0;
    for (double v : values) {
        sum += v;
        worst = std::max(worst, std::fabs(v));
    }
    std::sort(values.begin(), values.end());
    const std::size_t p99 = std::min(values.size() - 1, values.size() * 99 / 100);
    return {values.size(), sum / values.size() * 1000, values[p99] * 1000, worst * 1000};
}

// Plays the operator: on each element start (as the engine reports it, with
// its time on the sample clock) it notes the time and, once the letter's
// elements have all started, lets go of the paddle and presses the next one
// after the letter (or word) silence.
class Operator {
  public:
    explicit Operator(SdlAudioOutput& output) : real(output) {}

    void element_started(QChar symbol, double at)
    {
        const double duration =
            std::floor((symbol == QLatin1Char('.') ? 1 : 3) * UNIT * AudioOutput::SAMPLE_RATE) /
            AudioOutput::SAMPLE_RATE;
        ++elements;
        if (elements_in_letter > 0)
            errors.push_back({at, at - last_start - (last_duration + unit_seconds)});
        last_start = at;
        last_duration = duration;
        most_tones_held = std::max(most_tones_held, real.tones_held());
        if (++elements_in_letter == 3)
            let_go(duration);
    }

    void press_next()
    {
        const char letter = WORD[letter_index];
        fake_hidapi_queue_report(letter == 'S' ? 1 : 0, letter == 'O' ? 1 : 0);
        elements_in_letter = 0;
    }

    struct Error {
        double at, seconds;
    };
    std::vector<Error> errors;
    long elements = 0;
    int most_tones_held = 0;

  private:
    void let_go(double duration)
    {
        fake_hidapi_queue_report(0, 0);
        letter_index = (letter_index + 1) % static_cast<int>(std::strlen(WORD));
        // A letter's silence is 3 units after the element; a word's, 7. Half a
        // unit more so the decoder has seen it before the next press.
        const double silence = (letter_index == 0 ? 7.5 : 3.5) * UNIT;
        const int wait_ms = static_cast<int>(std::ceil((duration + silence) * 1000));
        QTimer::singleShot(wait_ms, Qt::PreciseTimer, [this] { press_next(); });
    }

    SdlAudioOutput& real;
    // The gap is a whole number of samples: the unit's, truncated.
    const double unit_seconds =
        std::floor(UNIT * AudioOutput::SAMPLE_RATE) / AudioOutput::SAMPLE_RATE;
    int elements_in_letter = 0;
    int letter_index = 0;
    double last_start = 0, last_duration = 0;
};

std::vector<double> errors_between(const std::vector<Operator::Error>& errors, double from,
                                   double to)
{
    std::vector<double> out;
    for (const Operator::Error& e : errors)
        if (e.at >= from && e.at < to)
            out.push_back(e.seconds);
    return out;
}

void print_errors(const char* label, const Stats& s)
{
    std::printf("  element start error, %s: %zu elements, mean %+.2f ms, p99 %+.2f ms, "
                "max |e| %.2f ms\n",
                label, s.count, s.mean, s.p99, s.max_abs);
}

// Decoded words that are exactly the keyed word.
int whole_words(const QString& text, int& words)
{
    const QStringList list = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words = static_cast<int>(list.size());
    return static_cast<int>(std::count(list.begin(), list.end(), QString::fromLatin1(WORD)));
}

} // namespace

int main(int argc, char* argv[])
{
    double seconds = 3600;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--check") == 0)
            check = true;
    }
    qunsetenv("FAKE_HIDAPI_SCRIPT");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    hid_init();
    SdlAudioOutput sdl;
    if (!sdl.open()) {
        std::printf("audio output did not open\n");
        return 1;
    }
    QApplication app(argc, argv);
    SteadyClock clock;
    WallClock wall;
    Operator keyer_hand(sdl);
    // Room for every element up front, so the figures' own list does not
    // show as growth of the process.
    keyer_hand.errors.reserve(static_cast<std::size_t>(seconds / UNIT / 2) + 16);
    HidPaddleDevice paddle;
    QSettings settings;
    LanguageManager lang;
    const Platform platform{paddle, sdl, clock, wall};
    KeyingStation station(paddle, sdl, clock);
    OperatorSettings operator_settings(settings);
    station.engine().follow(operator_settings);
    CharacterStream characters(station.engine());
    DecoderTab tab(
        TabContext{settings, lang, platform, station.engine(), characters, operator_settings});
    tab.set_shown(true);
    DecoderControls(tab).wpm_dial->setValue(WPM);
    QObject::connect(&station.engine(), &KeyingEngine::element_started, &app,
                     [&](QChar symbol, double at, KeyingEngine::Route) {
                         keyer_hand.element_started(symbol, at);
                     });
    fake_hidapi_set_present(true);

    const double start = clock.now();
    const double warm_up = std::min(10.0, seconds / 4);
    double rss_start = 0;
    QTimer::singleShot(static_cast<int>(warm_up * 1000), &app,
                       [&] { rss_start = process_memory::status_kb("VmRSS"); });
    QTimer::singleShot(500, &app, [&] { keyer_hand.press_next(); });
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QApplication::quit);
    app.exec();

    const double end = clock.now();
    const double rss_end = process_memory::status_kb("VmRSS");
    const double window = std::min(60.0, (end - start) / 4);
    sdl.reclaim_finished_tones();
    int words = 0;
    const int good = whole_words(DecoderControls(tab).decoded_text(), words);

    std::printf("Soak: %.0f s of keying \"%s \" at %d WPM (unit %.1f ms)\n", end - start, WORD, WPM,
                UNIT * 1000);
    print_errors("first window",
                 stats_ms(errors_between(keyer_hand.errors, start, start + window)));
    print_errors("last window ", stats_ms(errors_between(keyer_hand.errors, end - window, end)));
    std::printf("  windows of %.0f s; elements in all: %ld\n", window, keyer_hand.elements);
    std::printf("  RSS after %.0f s: %.1f MB, at end: %.1f MB, peak (VmHWM): %.1f MB\n", warm_up,
                rss_start / 1024, rss_end / 1024, process_memory::status_kb("VmHWM") / 1024);
    std::printf("  tones held: at most %d at once (of %d channels), %d after the end\n",
                keyer_hand.most_tones_held, SdlAudioOutput::CHANNELS, sdl.tones_held());
    std::printf("  decoded: %d of %d words exactly \"%s\"\n", good, words, WORD);
    hid_exit();

    if (!check)
        return 0;
    // Generous bounds: every element's tone is freed once its channel is idle,
    // and a steady process does not keep growing.
    const bool tones_ok = keyer_hand.most_tones_held <= 4 && sdl.tones_held() <= 4;
    const bool rss_ok = rss_end <= rss_start + 16 * 1024;
    const bool keyed = words > 0;
    std::printf("  check: tones %s, memory %s, keying %s\n", tones_ok ? "ok" : "FAILED",
                rss_ok ? "ok" : "FAILED", keyed ? "ok" : "FAILED");
    return tones_ok && rss_ok && keyed ? 0 : 1;
}
