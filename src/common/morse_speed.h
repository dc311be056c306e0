// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Speed and unit, the one conversion the program uses. "PARIS " is 50 units
// long, so at W words per minute a unit (one dot) lasts 60 / (50 W) = 1.2 / W
// seconds.
namespace morse_speed {

// The unit in seconds. Each caller keeps the speed within its own bounds
// first: the dial's, or the lowest speed taken from a peer.
constexpr double unit_seconds(double wpm)
{
    return 1.2 / wpm;
}

// The speed whose unit lasts `unit` seconds.
constexpr double wpm_for_unit(double unit)
{
    return 1.2 / unit;
}

} // namespace morse_speed
