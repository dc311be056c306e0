// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class InterruptibleSleeper;
class Sleeper;

// Owns the keying game's playback threads, one per question. Each runs its
// body with a sleeper of its own and, when the body has played to its end,
// has its report run back on the owner's thread. stop_all makes every running
// body end at its next wait and drops its report; stop_and_join_all (also run
// by the destructor) waits for them all, so no playback outlives its owner.
//
// The report travels as an event made on the owner's thread before the
// playback starts: the playback thread only posts it, so nothing but that
// pointer crosses threads, and a report still queued when this object goes is
// discarded with it. Created, used and destroyed on one thread.
class PlaybackThreads : public QObject {
    Q_OBJECT
  public:
    using Body = std::function<void(Sleeper& sleeper)>;
    using Report = std::function<void()>;

    // Every wait of every playback lasts time_scale times its length.
    explicit PlaybackThreads(double time_scale = 1.0);
    ~PlaybackThreads() override;

    // Starts body on a new thread and returns at once. When the body returns
    // without being stopped, report runs on this object's thread.
    void start(Body body, Report report);
    void stop_all();
    void stop_and_join_all();

    // Threads started and not yet joined, finished ones included.
    std::size_t count() const { return playbacks.size(); }
    // Threads whose bodies have not ended yet.
    std::size_t running() const;

  protected:
    void customEvent(QEvent* event) override;

  private:
    struct Playback {
        std::shared_ptr<InterruptibleSleeper> sleeper;
        std::shared_ptr<std::atomic<bool>> finished;
        std::thread thread;
    };

    // Joins the threads whose bodies have ended, so a long game keeps at most a
    // few threads around.
    void reap_finished();

    double scale;
    std::vector<Playback> playbacks;
};
