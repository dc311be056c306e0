// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language_manager.h"
#include "keying/engine/operator_settings.h"
#include "keying/reading/character_stream.h"
#include "support/keying_rig.h"
#include "wiring/platform.h"
#include "wiring/tab_context.h"

#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// What the tabs are built from in the tests, all of it fakes: the keying
// engine driven by hand (see KeyingRig: scripted paddle, hand-moved steady
// clock, recording audio output), a hand-moved wall clock, the main settings
// store, the operator's settings read from it (which the engine follows, as
// in the main window), the keying read as characters, the English catalogue
// from the source tree and the context the main window hands every tab. The decoder, exercise and
// chat fixtures are this rig with their own tab added.
class TabRig {
  public:
    struct Options {
        bool audio_open = true;
        // The main settings store in a file of a temporary folder of its
        // own, rather than the test's configuration folder.
        bool store_in_temporary_file = false;
        double wall_start = 1.7e9;
    };

    TabRig();
    explicit TabRig(const Options& options);
    ~TabRig();

    // Changes the operator's settings as the decoder tab's controls would.
    void change_settings(const std::function<void(KeyingSettings&)>& change);
    TabRig(const TabRig&) = delete;
    TabRig& operator=(const TabRig&) = delete;

    QTemporaryDir dir;
    KeyingRig keying;
    // The keying rig's parts the tests reach most, by their own names.
    ManualClock& clock = keying.clock;
    ScriptedPaddle& paddle = keying.paddle;
    RecordingAudioOutput& audio = keying.audio;
    ManualClock wall;
    std::unique_ptr<QSettings> store;
    QSettings& settings;
    LanguageManager lang;
    Platform platform;
    OperatorSettings operator_settings;
    CharacterStream characters;
    TabContext context;
};
