// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/farnsworth_spacing.h"

#include "common/morse_speed.h"

// Turns two speeds into gap lengths in seconds: 20 and 10 are worked out, while 20 and 20 give
// nothing to stretch.
std::optional<FarnsworthSpacing> FarnsworthSpacing::from_speeds(int wpm, int effective_wpm)
{
    if (effective_wpm <= 0 || wpm <= 0 || effective_wpm >= wpm)
        return std::nullopt;
    const morse_speed::StretchedGaps gaps = morse_speed::farnsworth_gaps(wpm, effective_wpm);
    return FarnsworthSpacing{gaps.character_s, gaps.word_s};
}
