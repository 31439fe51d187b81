/*
 * Watches the desktop's playback streams from a worker thread and tells a callback when other
 * processes start or stop playing. The desktop's watch only sets flags and wakes the worker; run()
 * turns them into an earlier look through announced(), and look() reads the streams and sets the
 * time of the next one. state_ guards what the watching keeps, while lock_ guards the answer and
 * the callback, so isPlaying() does not wait for the watching. Calls to the desktop and to the
 * callback are made with neither mutex held.
 */
#include "ToviVoice/Playback/PlaybackMonitor.h"

#include <unistd.h>

#include <algorithm>

namespace ToviVoice {

SystemPlaybackMonitor::SystemPlaybackMonitor(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper)
    : clock_(clock), sleeper_(sleeper), ownPid_(static_cast<ToviPlatform::pid_t32>(::getpid())) {}

SystemPlaybackMonitor::~SystemPlaybackMonitor() { stop(); }

bool SystemPlaybackMonitor::isPlaying() const {
    std::lock_guard guard(lock_);
    return playing_;
}

void SystemPlaybackMonitor::setOnChange(std::function<void(bool)> callback) {
    std::lock_guard guard(lock_);
    onChange_ = std::move(callback);
}

void SystemPlaybackMonitor::start() {
    std::shared_ptr<const ToviPlatform::Desktop> desktop;
    {
        std::lock_guard guard(state_);
        if (running_) return;
        desktop = ToviPlatform::currentDesktop();
        if (!desktop->hasAudioPlayback()) return;  // nothing to watch: nobody else counts as playing
        running_ = true;
        desktop_ = desktop;
        players_.clear();
        // Flags left from an earlier run would otherwise bring on a look, or hold one back, in the
        // new one.
        lookPending_ = announcement_ = deviceChanged_ = false;
    }
    // Told on whatever thread the desktop tells it (the facility's lock may
    // be held, so it is asked for outside state_); the looking happens on the worker.
    auto watch = desktop->audioPlayback().watch(
        [](std::function<void()> job) { job(); },
        [this](const ToviPlatform::PlaybackChange& change) {
            {
                std::lock_guard guard(state_);
                if (!running_) return;
                announcement_ = true;
                // Changes add up until the worker takes them, so a later stream change does not
                // hide a change of the default output.
                deviceChanged_ = deviceChanged_ || change == ToviPlatform::PlaybackChange::defaultOutput;
            }
            sleeper_.notify();
        });
    bool kept = false;
    {
        std::lock_guard guard(state_);
        kept = running_;  // not when stopped meanwhile from another thread
        if (kept) watch_ = std::move(watch);
    }
    if (!kept) return;  // the watch ends here, outside state_
    // The first look runs on the caller's thread, so isPlaying() is already right when start()
    // returns and the callback may be told from inside it.
    look();
    worker_.start([this] { run(); });
}

void SystemPlaybackMonitor::stop() {
    std::shared_ptr<ToviPlatform::Watch> watch;
    {
        std::lock_guard guard(state_);
        if (!running_) return;
        running_ = false;
        watch = std::move(watch_);
        players_.clear();
        lookPending_ = false;
    }
    // Cancelled outside state_, which the watch's own callback takes. The notify then wakes the
    // worker, which sees running_ false and returns, so that the join can end.
    if (watch) watch->cancel();
    sleeper_.notify();
    worker_.join();
    {
        std::lock_guard guard(state_);
        desktop_.reset();
    }
    // Cleared after the join, so that a look the worker was still finishing cannot set it again.
    // The callback is not told of this.
    std::lock_guard guard(lock_);
    playing_ = false;
}

bool SystemPlaybackMonitor::announcementPending() {
    std::lock_guard guard(state_);
    return announcement_;
}

std::optional<std::thread::id> SystemPlaybackMonitor::workerThread() {
    std::lock_guard guard(state_);
    return workerThread_;
}

void SystemPlaybackMonitor::run() {
    {
        std::lock_guard guard(state_);
        workerThread_ = std::this_thread::get_id();
    }
    for (;;) {
        double deadline;
        {
            std::lock_guard guard(state_);
            if (!running_) return;
            deadline = nextLook_;
        }
        (void)sleeper_.waitFor(
            [&] {
                std::lock_guard guard(state_);
                return !running_ || announcement_ || nextLook_ < deadline;
            },
            deadline);
        bool deviceChanged = false, announcement = false;
        {
            std::lock_guard guard(state_);
            if (!running_) return;
            // Both flags are taken in one locked step; a change that comes later sets them again
            // and ends the next wait at once.
            announcement = std::exchange(announcement_, false);
            deviceChanged = std::exchange(deviceChanged_, false);
        }
        if (announcement) announced(deviceChanged);
        bool due;
        {
            std::lock_guard guard(state_);
            due = clock_.now() >= nextLook_;
        }
        if (due) look();
    }
}

void SystemPlaybackMonitor::announced(bool deviceChanged) {
    std::shared_ptr<const ToviPlatform::Desktop> desktop;
    {
        std::lock_guard guard(state_);
        if (!running_ || lookPending_) return;
        desktop = desktop_;
    }
    // A change while everything is quiet waits for the next quiet poll.
    if (!deviceChanged && !isPlaying() && !desktop->audioPlayback().outputRunning()) return;
    std::lock_guard guard(state_);
    if (!running_ || lookPending_) return;
    lookPending_ = true;
    // With the last look at 10.00, a change at 10.05 gives max(10.10, 10.07) = 10.10, and one at
    // 10.50 gives max(10.10, 10.52) = 10.52. Further changes leave this time alone while
    // lookPending_ is set.
    nextLook_ = std::max(lastLook_ + 0.1, clock_.now() + 0.02);
}

void SystemPlaybackMonitor::look() {
    std::shared_ptr<const ToviPlatform::Desktop> desktop;
    {
        std::lock_guard guard(state_);
        if (!running_) return;
        lookPending_ = false;
        lastLook_ = clock_.now();
        desktop = desktop_;
    }
    auto& playback = desktop->audioPlayback();
    std::set<std::uint32_t> players;
    for (const auto& stream : playback.streams())
        if (stream.running && stream.pid != ownPid_) players.insert(stream.id);  // an unknown pid counts as another's
    // The output may run without another process playing, for instance for this process's own
    // sound; that quickens the polling but does not count as playing.
    const bool active = !players.empty() || playback.outputRunning();
    bool newPlayers = false;
    {
        std::lock_guard guard(state_);
        if (!running_) return;
        // Compared by stream id, so one player replacing another between two looks is told as
        // well, though playing stays true.
        for (auto id : players) newPlayers = newPlayers || !players_.contains(id);
        players_ = players;
        nextLook_ = clock_.now() + (active ? activePoll : quietPoll);
    }
    bool was;
    std::function<void(bool)> onChange;
    const bool playing = !players.empty();
    {
        std::lock_guard guard(lock_);
        was = playing_;
        playing_ = playing;
        onChange = onChange_;
    }
    // Called on a copy with no lock held, so the callback can call isPlaying() or setOnChange()
    // without blocking itself.
    if ((was != playing || newPlayers) && onChange) onChange(playing);
}

}  // namespace ToviVoice
