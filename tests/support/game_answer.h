// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "training/jogo_tab.h"
#include "training/training_morse.h"

#include <QString>

// Answers the keying game's question on as the keyer would hand the answer
// over: each character of keyed as its code, completed; then what was keyed
// is judged, even when it is shorter than the item. The input must be open.
inline void key_game_answer(JogoTab& game, const QString& keyed)
{
    for (const QChar character : keyed)
        game.take_character(training_morse::code_for(QString(character)).value_or(QString()));
    game.validate_answer();
}
