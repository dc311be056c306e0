// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// A process's memory as the kernel counts it, in KiB: "VmRSS" (resident
// now) or "VmHWM" (the resident peak). 0 when it cannot be read.
namespace process_memory {
// This process.
double status_kb(const char* field);
// Another process, by its id.
double status_kb(qint64 pid, const char* field);
} // namespace process_memory
