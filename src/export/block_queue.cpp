// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/block_queue.h"

// The blocks form a ring: two indices go round it and a count, kept under one mutex, tells full
// from empty. Samples are filled and read outside the lock, as a block belongs to one side between
// its two calls. Each change of state wakes both sides to test their conditions again.
BlockQueue::BlockQueue(int count, int frames) : blocks(static_cast<std::size_t>(count))
{
    for (Block& block : blocks)
        block.samples.resize(static_cast<std::size_t>(frames));
}

BlockQueue::Block* BlockQueue::free_block()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopped || full < blocks.size(); });
    return stopped ? nullptr : &blocks[next_free];
}

void BlockQueue::filled()
{
    {
        const std::lock_guard lock(mutex);
        next_free = (next_free + 1) % blocks.size();
        ++full;
    }
    changed.notify_all();
}

void BlockQueue::finish()
{
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    changed.notify_all();
}

BlockQueue::Block* BlockQueue::full_block()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return full > 0 || finished; });
    // Blocks still full go out first, even after finish(), so the end of the sound is kept.
    return full > 0 ? &blocks[next_full] : nullptr;
}

void BlockQueue::written()
{
    {
        const std::lock_guard lock(mutex);
        next_full = (next_full + 1) % blocks.size();
        --full;
    }
    changed.notify_all();
}

void BlockQueue::stop()
{
    {
        const std::lock_guard lock(mutex);
        stopped = true;
    }
    changed.notify_all();
}
