// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/playback_threads.h"

#include "training/interruptible_sleeper.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// A playback's report, carried back to the owner's thread.
class ReportEvent final : public QEvent {
  public:
    // Lies in Qt's range for application events; customEvent checks it before casting.
    static constexpr QEvent::Type TYPE = static_cast<QEvent::Type>(QEvent::User + 1);

    explicit ReportEvent(PlaybackThreads::Report action) : QEvent(TYPE), report(std::move(action))
    {
    }
    void run() const
    {
        // Calling an empty std::function would throw, so a playback may be started without a
        // report.
        if (report)
            report();
    }

  private:
    PlaybackThreads::Report report;
};

} // namespace

PlaybackThreads::PlaybackThreads(double time_scale) : scale(time_scale) {}

PlaybackThreads::~PlaybackThreads()
{
    // Destroying a joinable std::thread ends the program, and the threads post to this object, so
    // they are joined while it still exists.
    stop_and_join_all();
}

void PlaybackThreads::start(Body body, Report report)
{
    reap_finished();
    auto sleeper = std::make_shared<InterruptibleSleeper>(scale);
    // Shared by the list entry and the thread, so the flag lives as long as either needs it.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // Made here, before the thread exists, and only posted from there.
    auto event = std::make_unique<ReportEvent>(std::move(report));
    std::thread thread(
        [this, body = std::move(body), event = std::move(event), sleeper, finished]() mutable {
            try {
                body(*sleeper);
                // A body can return normally although it was stopped, hence the check. Posting
                // hands the event to Qt, so the pointer gives it up.
                if (!sleeper->stopped())
                    QCoreApplication::postEvent(this, event.release());
            } catch (const InterruptibleSleeper::Interrupted&) {
                // Stopped: the rest of the playback, and its report, are dropped.
            }
            // Destroys a report that was not posted before the flag goes up; after posting, the
            // pointer is already empty.
            event.reset();
            finished->store(true);
        });
    playbacks.push_back({std::move(sleeper), std::move(finished), std::move(thread)});
}

void PlaybackThreads::customEvent(QEvent* event)
{
    if (event->type() == ReportEvent::TYPE)
        static_cast<ReportEvent*>(event)->run();
}

void PlaybackThreads::stop_all()
{
    for (Playback& playback : playbacks)
        playback.sleeper->stop();
}

void PlaybackThreads::stop_and_join_all()
{
    // All sleepers are told to stop before the first join, so the bodies wind down side by side.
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
            // The flag is set as the thread's last step, so this join is brief.
            it->thread.join();
            it = playbacks.erase(it);
        } else {
            ++it;
        }
    }
}
