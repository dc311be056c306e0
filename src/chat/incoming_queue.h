// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_protocol.h"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

// Messages the network thread has read, waiting for the GUI thread, with the
// size of the frames they came in. The messages cross in this queue, and the
// signal that announces them carries nothing: Qt's event queue orders what it
// carries too, but with a lock the thread checker cannot see, so a message
// passed as a signal's argument looked unsynchronised to it.
class IncomingQueue {
  public:
    struct Entry {
        chat_protocol::Incoming message;
        qint64 frame_bytes = 0;
    };

    // Queues the message unless the frames waiting would then pass
    // `max_bytes`; false (nothing queued) if they would.
    bool push(chat_protocol::Incoming message, qint64 frame_bytes, qint64 max_bytes);
    // The oldest message. Its bytes count as waiting until finished() is
    // called with them, once it has been applied.
    std::optional<Entry> pop();
    void finished(qint64 frame_bytes);

  private:
    std::mutex mutex;
    std::deque<Entry> waiting;
    qint64 waiting_bytes = 0;
};
