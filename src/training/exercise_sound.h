// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_conditions.h"
#include "band/scene.h"
#include "training/heard_conditions.h"

#include <QString>

#include <cstdint>
#include <memory>

class ConditionsSettings;
class KeyingEngine;
class SoundSource;
struct KeyingSettings;

// An exercise's item as it is heard: the wanted station sends it at the
// operator's speed, tone and volume, with the exercises' spacing (5 units
// after each character, u after its last element and 4u more, or the
// Farnsworth gaps when the effective speed is lower), in the band the
// conditions make. In clean conditions that is, sample for sample, the
// sound the exercises have always made: each element exactly the tone
// synthesize_tone makes for its length, on a silent band. The sound lasts to
// the end of the gap after the item's last character. Characters the
// training table lacks are skipped.
class ExerciseSound {
  public:
    static Scene scene(const QString& item, const KeyingSettings& settings,
                       const BandConditions& conditions, std::uint64_t seed);
    // The scene's renderer, ready for the keying engine.
    static std::unique_ptr<SoundSource> make(const QString& item, const KeyingSettings& settings,
                                             const BandConditions& conditions, std::uint64_t seed);
    // Starts the item on the keying engine now, in the conditions chosen
    // (a fresh band each time unless they fix the seed), and notes in heard
    // what it is heard in. The sound's number, or 0 when the engine has no
    // room for it.
    static std::uint32_t play(KeyingEngine& keying, const QString& item,
                              const KeyingSettings& settings, const ConditionsSettings& conditions,
                              HeardConditions& heard);
};
