// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Blocks of samples handed from the thread that renders them to the one that
// writes them, a few at a time: the band's synthesis and the encoder run on
// two cores at once, and memory stays a few blocks whatever the file's length.
// One thread fills, one thread writes.
class BlockQueue {
  public:
    struct Block {
        std::vector<std::int16_t> samples; // room for the queue's frames
        int frames = 0;                    // how many of them are filled
        double progress = 0;               // the export's share done once written
    };

    BlockQueue(int blocks, int frames);

    // The renderer's side: a free block to fill (waiting while every block is
    // full), or null once the writer has stopped.
    Block* free_block();
    // Hands the block from free_block() over to the writer.
    void filled();
    // Nothing more will come.
    void finish();

    // The writer's side: the next filled block (waiting while none is), or
    // null once the renderer has finished and every block has been taken.
    Block* full_block();
    // Gives the block from full_block() back to be filled again.
    void written();
    // The writer gives up: the renderer's next free_block() is null.
    void stop();

  private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Block> blocks;
    std::size_t next_full = 0; // the writer's next block
    std::size_t next_free = 0; // the renderer's next block
    std::size_t full = 0;      // blocks filled and not yet written
    bool finished = false;
    bool stopped = false;
};
