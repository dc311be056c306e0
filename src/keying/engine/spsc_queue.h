// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

// A bounded queue between exactly one producing thread and one consuming
// thread, with no lock and no allocation after construction: what the sound
// callback may use. Items are moved in and out; a full queue refuses.
template <typename T, std::size_t Capacity> class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                  "capacity must be a power of two");

  public:
    // Producer side. False (and the item left as it was) when full.
    bool push(T& item)
    {
        const std::size_t tail = write_index.load(std::memory_order_relaxed);
        if (tail - read_index.load(std::memory_order_acquire) == Capacity)
            return false;
        cells[tail & (Capacity - 1)] = std::move(item);
        write_index.store(tail + 1, std::memory_order_release);
        return true;
    }
    bool push(T&& item) { return push(item); }

    // Consumer side. False when empty.
    bool pop(T& out)
    {
        const std::size_t head = read_index.load(std::memory_order_relaxed);
        if (head == write_index.load(std::memory_order_acquire))
            return false;
        out = std::move(cells[head & (Capacity - 1)]);
        read_index.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer side: the next item, left in place; null when empty.
    T* front()
    {
        const std::size_t head = read_index.load(std::memory_order_relaxed);
        if (head == write_index.load(std::memory_order_acquire))
            return nullptr;
        return &cells[head & (Capacity - 1)];
    }

    bool empty() const
    {
        return read_index.load(std::memory_order_acquire) ==
               write_index.load(std::memory_order_acquire);
    }

  private:
    std::array<T, Capacity> cells{};
    alignas(64) std::atomic<std::size_t> read_index{0};
    alignas(64) std::atomic<std::size_t> write_index{0};
};
