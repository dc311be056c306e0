// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scripted_paddle.h"

#include <algorithm>
#include <chrono>

// Plays the device side of a paddle. The test queues reports or changes presence under the mutex,
// and a reader blocked in read() is woken by the condition variable. Being present and being open
// are separate: plugging back in does not open it, open() must be called again after a close().
bool ScriptedPaddle::open()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++open_calls;
    opened = present;
    return opened;
}

int ScriptedPaddle::read(unsigned char* buffer, std::size_t length, int timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The wait releases the mutex, so the test can queue a report meanwhile. A negative limit
    // counts as zero.
    changed.wait_for(lock, std::chrono::milliseconds(std::max(timeout_ms, 0)),
                     [this] { return !present || !reports.empty(); });
    // Checked before the queue, so an unplugged paddle reports failure even with reports waiting;
    // those stay queued.
    if (!opened || !present)
        return -1;
    if (reports.empty())
        return 0;
    const std::deque<unsigned char> report = reports.front();
    reports.pop_front();
    // A report longer than the buffer is cut, and its remainder is gone since the report has left
    // the queue.
    const std::size_t n = std::min(length, report.size());
    std::copy_n(report.begin(), n, buffer);
    return static_cast<int>(n);
}

void ScriptedPaddle::close()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++close_calls;
    opened = false;
}

void ScriptedPaddle::plug()
{
    std::lock_guard<std::mutex> lock(mutex);
    present = true;
}

void ScriptedPaddle::unplug()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        present = false;
    }
    changed.notify_all();
}

void ScriptedPaddle::press(bool dot, bool dash)
{
    queue_raw({static_cast<unsigned char>(dot ? 1 : 0), static_cast<unsigned char>(dash ? 1 : 0)});
}

void ScriptedPaddle::queue_raw(std::deque<unsigned char> report)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(std::move(report));
    }
    changed.notify_all();
}
