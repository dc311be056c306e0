// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// This process's memory as the kernel counts it, in KiB: "VmRSS" (resident
// now) or "VmHWM" (the resident peak). 0 when it cannot be read.
namespace process_memory {
double status_kb(const char* field);
}
