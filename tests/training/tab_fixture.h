#pragma once

// A decoder tab wired to fakes, as the exercise tabs are given it: a scripted
// paddle, a hand-advanced clock and an audio output that records what it is
// asked to play. The decoder's 5 ms loop is driven by hand.
#include "common/platform.h"
#include "decoder/decoder_tab.h"
#include "language_manager.h"
#include "support/manual_clock.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"
#include "support/test_environment.h"
#include "training/character_selection_panel.h"

#include <QCheckBox>
#include <QDial>
#include <QSettings>
#include <QTimer>

#include <memory>

struct TabFixture {
    ManualClock clock;
    ManualClock wall{1.7e9};
    ScriptedPaddle paddle;
    // No clock for the recorder: the game's playback threads play into it
    // while the test moves the clock on the GUI thread.
    RecordingAudioOutput audio;
    QSettings settings{QStringLiteral("kestrun"), QStringLiteral("Quorvel")};
    LanguageManager lang{QStringLiteral("en"), source_dir() + QStringLiteral("/languages")};
    int tab_index = 2;
    std::unique_ptr<DecoderTab> decoder;

    TabFixture()
    {
        decoder =
            std::make_unique<DecoderTab>(settings, lang, Platform{paddle, audio, clock, wall});
        decoder->timer->stop(); // the test is the loop
        decoder->set_current_tab_source([this] { return tab_index; });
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
