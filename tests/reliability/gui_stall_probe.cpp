// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_stall_probe.h"

#include <QTimer>

#include <algorithm>

// Every tick measures the time since the one before and raises two maxima with it: one that a
// reader takes and clears, and one kept for the object's whole life.
GuiStallProbe::GuiStallProbe(QObject* parent) : QObject(parent), timer_(new QTimer(this))
{
    clock_.start();
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &GuiStallProbe::tick);
    timer_->start(1);
}

double GuiStallProbe::take_interval_max_ms()
{
    // A stall still going on counts up to now.
    const double open_gap = (clock_.nsecsElapsed() - last_ns_) / 1e6;
    const double worst = std::max(interval_max_, open_gap);
    // Only the maximum is cleared, not last_ns_, so a gap still open counts from its start again
    // in the next call.
    interval_max_ = 0;
    return worst;
}

void GuiStallProbe::tick()
{
    const qint64 now = clock_.nsecsElapsed();
    const double gap = (now - last_ns_) / 1e6;
    last_ns_ = now;
    interval_max_ = std::max(interval_max_, gap);
    overall_max_ = std::max(overall_max_, gap);
    emit ticked();
}
