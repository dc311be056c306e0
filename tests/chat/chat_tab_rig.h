// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language_manager.h"
#include "common/platform.h"
#include "common/tab_context.h"
#include "support/keying_rig.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

class ChatTab;
class DecoderTab;
class FakeChatTransport;

// A chat tab, with the decoder tab's controls, on a keying engine driven by
// hand (see KeyingRig): a scripted paddle, a recording audio output,
// hand-moved clocks (the wall clock drives the chat's decoders), a settings
// store in a temporary file, the English catalogue and a fake connection. The
// chat tab is on show, so the chat's keyer runs. No timer runs: the test
// makes the stream and calls the ticks itself, so every time is exact.
class ChatTabRig {
  public:
    ChatTabRig();
    ~ChatTabRig();

    // Another chat tab on the same engine and store, as a restart would make
    // it; its timers are stopped like the first one's.
    std::unique_ptr<ChatTab> make_tab(FakeChatTransport** transport_out = nullptr);

    QString settings_path() const;

    QTemporaryDir dir;
    QSettings settings;
    LanguageManager lang;
    KeyingRig keying;
    ScriptedPaddle& paddle = keying.paddle;
    ManualClock& monotonic = keying.clock;
    ManualClock wall;
    RecordingAudioOutput& audio = keying.audio;
    Platform platform;
    TabContext context;
    std::unique_ptr<DecoderTab> decoder;
    FakeChatTransport* transport = nullptr;
    std::unique_ptr<ChatTab> tab;
};
