// SPDX-License-Identifier: GPL-3.0-or-later
// hidapi's C functions over a simulated paddle interface (0483:5750).
//
// Script mode (FAKE_HIDAPI_SCRIPT=file, read at hid_init): one event per line,
// "<ms> plug", "<ms> unplug" or "<ms> <dot> <dash>", times in milliseconds
// after hid_init. A report becomes readable at its time; the interface is
// absent until the first "plug". Without a script the device is controlled
// through fake_hidapi.h.
#include "fake_hidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct hid_device_ {
    long generation; // the plug-in this handle belongs to
};

namespace {

struct Event {
    double at_ms;
    enum { Plug, Unplug, Report } kind;
    unsigned char dot, dash;
};

struct State {
    std::mutex mutex;
    // Told when a report is queued or the device comes or goes, so a blocking
    // read sleeps until then (or the next scripted event) instead of polling.
    std::condition_variable changed;
    bool scripted = false;
    std::vector<Event> script;
    std::size_t next_event = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool present = false;
    long generation = 0; // bumped at every plug-in
    std::deque<std::pair<unsigned char, unsigned char>> reports;
    long open_calls = 0;
    long open_handles = 0;
};

State& state()
{
    static State s;
    return s;
}

double elapsed_ms(const State& s)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s.start)
        .count();
}

void set_present_locked(State& s, bool present)
{
    if (present && !s.present)
        ++s.generation;
    if (!present)
        s.reports.clear();
    s.present = present;
}

// Applies the script's events that are due.
void advance_script_locked(State& s)
{
    if (!s.scripted)
        return;
    const double now = elapsed_ms(s);
    while (s.next_event < s.script.size() && s.script[s.next_event].at_ms <= now) {
        const Event& e = s.script[s.next_event++];
        if (e.kind == Event::Plug)
            set_present_locked(s, true);
        else if (e.kind == Event::Unplug)
            set_present_locked(s, false);
        else if (s.present)
            s.reports.emplace_back(e.dot, e.dash);
    }
}

void load_script(State& s, const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (!file)
        return;
    s.scripted = true;
    char line[128];
    while (std::fgets(line, sizeof line, file)) {
        double at = 0;
        char word[32] = {0};
        int dot = 0, dash = 0;
        if (std::sscanf(line, "%lf %31s", &at, word) != 2)
            continue;
        if (std::strcmp(word, "plug") == 0)
            s.script.push_back({at, Event::Plug, 0, 0});
        else if (std::strcmp(word, "unplug") == 0)
            s.script.push_back({at, Event::Unplug, 0, 0});
        else if (std::sscanf(line, "%lf %d %d", &at, &dot, &dash) == 3)
            s.script.push_back({at, Event::Report, static_cast<unsigned char>(dot),
                                static_cast<unsigned char>(dash)});
    }
    std::fclose(file);
}

// FAKE_HIDAPI_REPORT_LOG: every report handed to the program is logged there
// as "<seconds on the steady clock> <dot> <dash>", the moment the read
// returns it, so a benchmark knows when the program got each press. Kept in
// memory until hid_exit (or the program's exit), so that no write to a file
// comes between the report and the program's own reading of the time.
FILE* handover_log()
{
    static FILE* log = [] {
        const char* path = std::getenv("FAKE_HIDAPI_REPORT_LOG");
        FILE* file = path ? std::fopen(path, "a") : nullptr;
        if (file)
            std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
        return file;
    }();
    return log;
}

void log_handover(unsigned char dot, unsigned char dash)
{
    FILE* log = handover_log();
    if (!log)
        return;
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::fprintf(log, "%.9f %d %d\n", now, dot, dash);
}

} // namespace

extern "C" {

int HID_API_EXPORT hid_init(void)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.start = std::chrono::steady_clock::now();
    if (const char* path = std::getenv("FAKE_HIDAPI_SCRIPT"))
        load_script(s, path);
    // FAKE_HIDAPI_START_FILE: where the script's time zero is written, as
    // seconds on the steady (monotonic) clock, which every process shares;
    // a benchmark reads it to know when each scripted press happened.
    if (const char* path = std::getenv("FAKE_HIDAPI_START_FILE")) {
        if (FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%.9f\n",
                         std::chrono::duration<double>(s.start.time_since_epoch()).count());
            std::fclose(file);
        }
    }
    return 0;
}

int HID_API_EXPORT hid_exit(void)
{
    if (FILE* log = handover_log())
        std::fflush(log);
    return 0;
}

hid_device* HID_API_EXPORT hid_open(unsigned short vendor_id, unsigned short product_id,
                                    const wchar_t*)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.open_calls;
    advance_script_locked(s);
    if (!s.present || vendor_id != 0x0483 || product_id != 0x5750)
        return nullptr;
    ++s.open_handles;
    return new hid_device_{s.generation};
}

int HID_API_EXPORT hid_read_timeout(hid_device* dev, unsigned char* data, size_t length,
                                    int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    State& s = state();
    // A negative time limit blocks until a report comes, as hidapi's does.
    const auto deadline = milliseconds < 0 ? Clock::time_point::max()
                                           : Clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        advance_script_locked(s);
        if (!s.present || dev->generation != s.generation)
            return -1; // unplugged since this handle was opened
        if (!s.reports.empty()) {
            const auto report = s.reports.front();
            s.reports.pop_front();
            const unsigned char bytes[2] = {report.first, report.second};
            const std::size_t n = length < 2 ? length : 2;
            std::memcpy(data, bytes, n);
            log_handover(report.first, report.second);
            return static_cast<int>(n);
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return 0;
        auto wake = deadline;
        if (s.scripted && s.next_event < s.script.size()) {
            const auto due =
                s.start +
                std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double, std::milli>(s.script[s.next_event].at_ms));
            wake = std::min(wake, due);
        }
        if (wake == Clock::time_point::max())
            s.changed.wait(lock);
        else
            s.changed.wait_until(lock, wake);
    }
}

int HID_API_EXPORT hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    return hid_read_timeout(dev, data, length, 0);
}

void HID_API_EXPORT hid_close(hid_device* dev)
{
    if (!dev)
        return;
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        --s.open_handles;
    }
    delete dev;
}

} // extern "C"

void fake_hidapi_set_present(bool present)
{
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        set_present_locked(s, present);
    }
    s.changed.notify_all();
}

void fake_hidapi_queue_report(unsigned char dot, unsigned char dash)
{
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.reports.emplace_back(dot, dash);
    }
    s.changed.notify_all();
}

long fake_hidapi_open_calls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.open_calls;
}

long fake_hidapi_open_handles()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.open_handles;
}

void fake_hidapi_reset()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.present = false;
    s.reports.clear();
    s.open_calls = 0;
}
