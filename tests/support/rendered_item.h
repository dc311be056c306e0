// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"
#include "band/band_conditions.h"

#include <QString>

#include <cstdint>

struct KeyingSettings;

// An exercise's item rendered whole, every sample the keying engine would
// play of it, to the end of the gap after its last character.
Samples render_item(const QString& item, const KeyingSettings& settings,
                    const BandConditions& conditions = {}, std::uint64_t seed = 1);
