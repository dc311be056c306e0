#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class InterruptibleSleeper;
class Sleeper;

// Owns the keying game's playback threads, one per question. Each runs its
// body with a sleeper of its own; stop_all makes every running body end at its
// next wait, and stop_and_join_all (also run by the destructor) waits for them,
// so no playback outlives the tab it reports to. Used from one thread only.
class PlaybackThreads {
public:
    using Body = std::function<void(Sleeper& sleeper)>;

    // Every wait of every playback lasts time_scale times its length.
    explicit PlaybackThreads(double time_scale = 1.0);
    ~PlaybackThreads();
    PlaybackThreads(const PlaybackThreads&) = delete;
    PlaybackThreads& operator=(const PlaybackThreads&) = delete;

    // Starts body on a new thread and returns at once. A body that is stopped
    // ends at its next wait; whatever it had left to do is skipped.
    void start(Body body);
    void stop_all();
    void stop_and_join_all();

    // Threads started and not yet joined, finished ones included.
    std::size_t count() const { return playbacks.size(); }
    // Threads whose bodies have not ended yet.
    std::size_t running() const;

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
