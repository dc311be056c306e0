// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The keying engine and the operator's settings, as the exercise tabs are
// given them: the engine driven by hand (see KeyingRig) with a scripted paddle
// and a hand-advanced clock, and an audio output that records what it is
// asked to play. The game is the tab on show, so the decoder's keyer runs.
#include "keying/engine/keying_engine.h"
#include "support/selection_controls.h"
#include "support/tab_rig.h"
#include "training/character_selection_panel.h"
#include "training/training_settings.h"

#include <QCheckBox>
#include <QSettings>
#include <QTimer>

#include <memory>

struct TabFixture : TabRig {
    KeyingRig& rig = keying;
    // The exercises' store and what the two share through it, as the main
    // window hands them to both; each fixture starts the store empty.
    QSettings training_store{QStringLiteral("Varnholt"), QStringLiteral("Quorvel")};
    TrainingSettings training{training_store};

    TabFixture()
    {
        training_store.clear();
        rig.engine.set_route(KeyingEngine::Route::Decoder);
    }

    void set_wpm(int wpm)
    {
        change_settings([wpm](KeyingSettings& set) { set.wpm = wpm; });
    }
};

// Leaves exactly the given characters (letters, digits, punctuation) and
// groups checked in a selection panel.
inline void select_only(CharacterSelectionPanel& panel, const QStringList& characters,
                        const QStringList& groups = {})
{
    const SelectionControls boxes(panel);
    for (const auto* list :
         {&boxes.letter_checkboxes, &boxes.number_checkboxes, &boxes.special_checkboxes}) {
        for (QCheckBox* box : *list)
            box->setChecked(characters.contains(box->text()));
    }
    for (QCheckBox* box : boxes.commons_checkboxes)
        box->setChecked(groups.contains(box->text()));
}
