// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup_trace.h"

#include <QLoggingCategory>

#include <chrono>

namespace {
Q_LOGGING_CATEGORY(startup_category, "kestrun.startup", QtWarningMsg)
} // namespace

void StartupTrace::mark(const char* what)
{
    if (!startup_category().isDebugEnabled())
        return;
    // The monotonic clock is the benchmark's too: it subtracts the moment it
    // started the program.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    qCDebug(startup_category, "%lld %s", static_cast<long long>(now.count()), what);
}
