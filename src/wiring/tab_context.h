// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "wiring/platform.h"

class CharacterStream;
class KeyingEngine;
class LanguageManager;
class OperatorSettings;
class QSettings;

// What every tab is given by the main window: the settings store, the
// language catalogue, the outside world, the keying engine, what is keyed
// read as characters, and the operator's settings. No tab is handed another
// tab.
struct TabContext {
    QSettings& settings;
    LanguageManager& lang;
    const Platform& platform;
    KeyingEngine& keying;
    CharacterStream& characters;
    OperatorSettings& operator_settings;
};
