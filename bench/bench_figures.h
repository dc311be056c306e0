// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

// What the chat benchmarks measure with, shared so each does it the same way.
namespace bench_figures {

// Runs the event loop until `done` holds or the time is up; false then.
bool wait_until(const std::function<bool()>& done, int timeout_ms);
// Runs the event loop for this long.
void pause_ms(int ms);
// The p-quantile (0..1) of durations in ns, in ms; 0 for none.
double percentile_ms(std::vector<qint64> values, double p);
// Seconds of CPU (user + system) a process has used so far, from /proc.
double process_cpu_seconds(qint64 pid);
// A field of /proc/PID/status in MB (VmRSS now, VmHWM at its peak).
double process_memory_mb(qint64 pid, const char* field);
// Seconds of CPU this process has used so far.
double own_cpu_seconds();
// Thousands of sockets need more than the usual 1,024 descriptors: takes
// what the hard limit allows (child processes inherit it).
void raise_descriptor_limit();

} // namespace bench_figures
