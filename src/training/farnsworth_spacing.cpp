// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/farnsworth_spacing.h"

std::optional<FarnsworthSpacing> FarnsworthSpacing::from_speeds(int wpm, int effective_wpm)
{
    if (effective_wpm <= 0 || wpm <= 0 || effective_wpm >= wpm)
        return std::nullopt;
    const double c = wpm;
    const double s = effective_wpm;
    const double total = (60.0 * c - 37.2 * s) / (s * c);
    return FarnsworthSpacing{total * 3.0 / 19.0, total * 7.0 / 19.0};
}
