#include "training/playback_threads.h"

#include "training/interruptible_sleeper.h"

PlaybackThreads::PlaybackThreads(double time_scale) : scale(time_scale) {}

PlaybackThreads::~PlaybackThreads()
{
    stop_and_join_all();
}

void PlaybackThreads::start(Body body)
{
    reap_finished();
    auto sleeper = std::make_shared<InterruptibleSleeper>(scale);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), sleeper, finished] {
        try {
            body(*sleeper);
        } catch (const InterruptibleSleeper::Interrupted&) {
            // Stopped: the rest of the playback, and its report, are dropped.
        }
        finished->store(true);
    });
    playbacks.push_back({std::move(sleeper), std::move(finished), std::move(thread)});
}

void PlaybackThreads::stop_all()
{
    for (Playback& playback : playbacks)
        playback.sleeper->stop();
}

void PlaybackThreads::stop_and_join_all()
{
    stop_all();
    for (Playback& playback : playbacks) {
        if (playback.thread.joinable())
            playback.thread.join();
    }
    playbacks.clear();
}

std::size_t PlaybackThreads::running() const
{
    std::size_t count = 0;
    for (const Playback& playback : playbacks)
        count += playback.finished->load() ? 0 : 1;
    return count;
}

void PlaybackThreads::reap_finished()
{
    for (auto it = playbacks.begin(); it != playbacks.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = playbacks.erase(it);
        } else {
            ++it;
        }
    }
}
