// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A decoder tab and the keying engine, as the exercise tabs are given them:
// the engine driven by hand (see KeyingRig) with a scripted paddle and a
// hand-advanced clock, and an audio output that records what it is asked to
// play. The game is the tab on show, so the decoder's keyer runs.
#include "common/language_manager.h"
#include "common/platform.h"
#include "common/tab_context.h"
#include "decoder/decoder_tab.h"
#include "keying/keying_engine.h"
#include "support/keying_rig.h"
#include "support/test_environment.h"
#include "training/character_selection_panel.h"

#include <QCheckBox>
#include <QDial>
#include <QSettings>
#include <QTimer>

#include <memory>

struct TabFixture {
    KeyingRig rig{true, false};
    ManualClock& clock = rig.clock;
    ManualClock wall{1.7e9};
    ScriptedPaddle& paddle = rig.paddle;
    // The recorder's clock is not used: the game's playback threads play
    // into it while the test moves the clock on the GUI thread.
    RecordingAudioOutput& audio = rig.audio;
    QSettings settings{QStringLiteral("kestrun"), QStringLiteral("Quorvel")};
    // The exercises' store, as the main window hands it to both.
    QSettings training{QStringLiteral("Varnholt"), QStringLiteral("Quorvel")};
    LanguageManager lang{QStringLiteral("en"), source_dir() + QStringLiteral("/languages")};
    Platform platform{paddle, audio, clock, wall};
    TabContext context{settings, lang, platform, rig.engine};
    std::unique_ptr<DecoderTab> decoder;

    TabFixture()
    {
        decoder = std::make_unique<DecoderTab>(context);
        rig.engine.use_keyer(KeyingEngine::Keyer::Decoder);
    }

    void set_wpm(int wpm) { decoder->wpm_dial->setValue(wpm); }
};

// Leaves exactly the given characters (letters, digits, punctuation) and
// groups checked in a selection panel.
inline void select_only(CharacterSelectionPanel& panel, const QStringList& characters,
                        const QStringList& groups = {})
{
    for (auto* list :
         {&panel.letter_checkboxes, &panel.number_checkboxes, &panel.special_checkboxes}) {
        for (QCheckBox* box : *list)
            box->setChecked(characters.contains(box->text()));
    }
    for (QCheckBox* box : panel.commons_checkboxes)
        box->setChecked(groups.contains(box->text()));
}
