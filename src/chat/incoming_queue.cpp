// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/incoming_queue.h"

// Holds messages between two threads under one mutex. push charges a frame's bytes, pop leaves
// them charged and only finished takes them off, so a message still being applied counts towards
// the limit.
bool IncomingQueue::push(chat_protocol::Incoming message, qint64 frame_bytes, qint64 max_bytes)
{
    const std::lock_guard<std::mutex> lock(mutex);
    // Exactly max_bytes still fits: with 60 waiting and a limit of 100, 40 more are queued and 41
    // refused.
    if (waiting_bytes + frame_bytes > max_bytes)
        return false;
    waiting_bytes += frame_bytes;
    waiting.push_back(Entry{std::move(message), frame_bytes});
    return true;
}

std::optional<IncomingQueue::Entry> IncomingQueue::pop()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (waiting.empty())
        return std::nullopt;
    Entry oldest = std::move(waiting.front());
    waiting.pop_front();
    return oldest;
}

void IncomingQueue::finished(qint64 frame_bytes)
{
    const std::lock_guard<std::mutex> lock(mutex);
    waiting_bytes -= frame_bytes;
}
