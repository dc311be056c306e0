// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/speed_schedule.h"

#include <algorithm>
#include <cmath>

namespace {
// Elapsed time comes from sample counts: a step lands on its boundary even
// when the division comes out a hair below it.
constexpr double SLACK_S = 1e-6;
} // namespace

SpeedSchedule::SpeedSchedule(double wpm, double effective_wpm, int step_minutes)
    : start{wpm, effective_wpm}, step_s(step_minutes > 0 ? step_minutes * 60.0 : 0)
{
}

int SpeedSchedule::steps_at(double elapsed_s) const
{
    if (step_s <= 0 || elapsed_s <= 0)
        return 0;
    const int to_top = static_cast<int>(std::ceil(TOP_WPM - start.wpm));
    const double steps = std::floor((elapsed_s + SLACK_S) / step_s);
    return static_cast<int>(std::min<double>(steps, std::max(0, to_top)));
}

SpeedSchedule::Speeds SpeedSchedule::at(double elapsed_s) const
{
    const int steps = steps_at(elapsed_s);
    Speeds speeds;
    speeds.wpm = std::min(TOP_WPM, std::max(start.wpm, start.wpm + steps));
    speeds.effective_wpm =
        start.effective_wpm > 0 ? std::min(speeds.wpm, start.effective_wpm + steps) : 0;
    return speeds;
}

double SpeedSchedule::until_next_step(double elapsed_s) const
{
    if (step_s <= 0 || at(elapsed_s).wpm >= TOP_WPM)
        return -1;
    const double next = (steps_at(elapsed_s) + 1) * step_s;
    return std::max(0.0, next - std::max(0.0, elapsed_s));
}
