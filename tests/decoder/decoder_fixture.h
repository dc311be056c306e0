#pragma once

// A decoder tab wired to fakes: a scripted paddle, a hand-advanced clock and
// an audio output that records every tone with the time it started. The 5 ms
// loop is driven by hand, one tick per step.
#include "common/platform.h"
#include "decoder/decoder_tab.h"
#include "language_manager.h"
#include "support/manual_clock.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"

#include <QSettings>
#include <QTimer>

#include <memory>

struct DecoderFixture {
    ManualClock clock;
    ManualClock wall{1.7e9};
    ScriptedPaddle paddle;
    RecordingAudioOutput audio{&clock};
    QSettings settings{QStringLiteral("kestrun"), QStringLiteral("Quorvel")};
    LanguageManager lang{QStringLiteral("en")};
    int tab_index = 0;
    std::unique_ptr<DecoderTab> tab;

    explicit DecoderFixture(bool audio_open = true) : audio(&clock, audio_open)
    {
        tab = std::make_unique<DecoderTab>(settings, lang, Platform{paddle, audio, clock, wall});
        tab->timer->stop(); // the test is the loop
        tab->set_current_tab_source([this] { return tab_index; });
    }

    // Runs the 5 ms loop for the given time.
    void run(double seconds)
    {
        const int ticks = static_cast<int>(seconds / 0.005 + 0.5);
        for (int i = 0; i < ticks; ++i) {
            clock.advance(0.005);
            tab->update_loop();
        }
    }

    // Holds the paddles for the given time, then releases them.
    void key(bool dot, bool dash, double seconds)
    {
        paddle.press(dot, dash);
        run(seconds);
        paddle.press(false, false);
    }
};
