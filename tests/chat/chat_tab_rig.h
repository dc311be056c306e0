#pragma once

#include "common/platform.h"
#include "language_manager.h"
#include "support/manual_clock.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

class ChatTab;
class DecoderTab;
class FakeChatTransport;

// A chat tab on a decoder tab built from fakes: a scripted paddle, a recording
// audio output, hand-moved clocks (the wall clock drives the chat), a settings
// store in a temporary file, the English catalogue and a fake connection.
// No timer runs: the test calls the ticks itself, so every time is exact.
class ChatTabRig {
public:
    ChatTabRig();
    ~ChatTabRig();

    // Another chat tab on the same decoder tab and store, as a restart would
    // make it; its timers are stopped like the first one's.
    std::unique_ptr<ChatTab> make_tab(FakeChatTransport** transport_out = nullptr);

    QString settings_path() const;

    QTemporaryDir dir;
    QSettings settings;
    LanguageManager lang;
    ScriptedPaddle paddle;
    ManualClock monotonic;
    ManualClock wall;
    RecordingAudioOutput audio;
    Platform platform;
    int current_tab = 3;
    std::unique_ptr<DecoderTab> decoder;
    FakeChatTransport* transport = nullptr;
    std::unique_ptr<ChatTab> tab;
};
