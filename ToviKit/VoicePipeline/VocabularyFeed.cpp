/*
 * Keeps the speech listener's vocabulary filled with words built from the running and installed
 * applications. A thread sleeps until the next due time, then takes a turn that may rebuild the
 * list and hand it to the listener. Requests, switching on or off and closing change the state
 * under the lock and then notify the sleeper, so the thread looks again. Requests made close
 * together share one rebuild, and rebuilds are spaced apart. Watches are ended and the listener is
 * called with the lock released.
 */
#include "ToviKit/VoicePipeline/VocabularyFeed.h"

#include <algorithm>

namespace ToviKit {

std::shared_ptr<VocabularyFeed> VocabularyFeed::make(Parts parts) {
    std::shared_ptr<VocabularyFeed> feed(new VocabularyFeed(std::move(parts)));
    // The thread holds the feed only for a turn, never while it waits: the
    // owner's release ends it.
    std::weak_ptr<VocabularyFeed> weak = feed;
    // The closing flag, clock and sleeper are captured on their own, so the thread can wait on
    // them without holding the feed. When the feed is gone, the loop returns.
    feed->thread_.start([weak, closing = feed->closing_, clock = feed->parts_.clock, sleeper = feed->parts_.sleeper] {
        while (!closing->isCancelled()) {
            // Remembered so that the wait can notice a change of plan: a request that moves the
            // due time from 200 to 110 ends the wait, and the loop sleeps again until 110.
            std::optional<double> due;
            if (const auto feed = weak.lock()) {
                due = feed->nextDue();
            } else {
                return;
            }
            // Woken early when anything changes what is due next: each change notifies the sleeper.
            sleeper->waitForNotified(
                [&] {
                    if (closing->isCancelled()) return true;
                    const auto feed = weak.lock();
                    return !feed || feed->due() || feed->nextDue() != due;
                },
                due.value_or(clock->now() + 3600), closing.get());
            if (closing->isCancelled()) return;
            if (const auto feed = weak.lock()) feed->turn();
        }
    });
    return feed;
}

VocabularyFeed::VocabularyFeed(Parts parts) : parts_(std::move(parts)) {}

VocabularyFeed::~VocabularyFeed() { close(); }

// Only the first call does anything. State is closed under the lock, the watch is ended outside
// it, and the flag is cancelled before the notify so that the woken thread finds it set and
// leaves.
void VocabularyFeed::close() {
    std::function<void()> unwatch;
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        closed_ = true;
        active_ = false;
        unwatch = stopWatchingLocked();
    }
    if (unwatch) unwatch();
    (void)closing_->cancel("closed");
    parts_.sleeper->notify();
    // The thread may be the one releasing the feed; it never joins itself.
    if (!thread_.isMember()) thread_.join();
}

// The caller must hold the lock and, after releasing it, run the returned function if there is
// one. Taking it out of the member means it is handed over only once.
std::function<void()> VocabularyFeed::stopWatchingLocked() {
    nextRefresh_.reset();
    return std::exchange(unwatch_, nullptr);
}

void VocabularyFeed::setActive(bool on) {
    std::function<void()> unwatch;
    bool watch = false;
    {
        std::lock_guard guard(lock_);
        // Asking for the state already in force changes nothing, and a closed feed cannot be
        // switched on again.
        if (closed_ || on == active_) return;
        active_ = on;
        if (on) {
            // A refresh due at once makes the first rebuild follow directly, unless the last one
            // was too recent.
            nextRefresh_ = parts_.clock->now();
            watch = true;
        } else {
            unwatch = stopWatchingLocked();
        }
    }
    if (unwatch) unwatch();
    // The watch is started without the lock, because its callback goes to request, which takes the
    // same lock.
    if (watch && parts_.watchApps) {
        std::weak_ptr<VocabularyFeed> weak = weak_from_this();
        auto end = parts_.watchApps([weak] {
            if (const auto feed = weak.lock()) feed->request();
        });
        bool kept = false;
        {
            std::lock_guard guard(lock_);
            // Switched off or on again meanwhile: this watch is not needed.
            kept = active_ && !closed_ && !unwatch_;
            if (kept) unwatch_ = std::move(end);
        }
        // A watch that was not kept must be ended here, as nothing else holds its end function.
        if (!kept && end) end();
    }
    parts_.sleeper->notify();
}

// With a spacing of 10 and a last build at 100, a request at 103 is due at 110, and another at 105
// joins it. A request at 120 is due at once.
void VocabularyFeed::request() {
    {
        std::lock_guard guard(lock_);
        if (closed_ || pending_) return;
        pending_ = true;
        pendingAt_ = std::max(parts_.clock->now(), lastBuilt_ + spacingSeconds);
    }
    parts_.sleeper->notify();
}

bool VocabularyFeed::isActive() const {
    std::lock_guard guard(lock_);
    return active_;
}

std::int64_t VocabularyFeed::rebuildCount() const {
    std::lock_guard guard(lock_);
    return rebuilds_;
}

std::optional<double> VocabularyFeed::nextDue() const {
    std::lock_guard guard(lock_);
    std::optional<double> next = nextRefresh_;
    // With no refresh planned, the pending time is used for both sides; otherwise the earlier of
    // the two wins.
    if (pending_) next = std::min(next.value_or(pendingAt_), pendingAt_);
    return next;
}

bool VocabularyFeed::due() const {
    std::lock_guard guard(lock_);
    const double now = parts_.clock->now();
    return (pending_ && now >= pendingAt_) || (nextRefresh_ && now >= *nextRefresh_);
}

// What is due now: the refresh asks for a rebuild, a rebuild due runs.
void VocabularyFeed::turn() {
    double now = 0;
    {
        std::lock_guard guard(lock_);
        now = parts_.clock->now();
        if (nextRefresh_ && now >= *nextRefresh_) {
            // The next refresh counts from this turn, so a late turn does not lead to several
            // refreshes in a row to catch up.
            nextRefresh_ = now + refreshSeconds;
            // A rebuild already pending keeps its time; the refresh is then served by it.
            if (!pending_) {
                pending_ = true;
                pendingAt_ = std::max(now, lastBuilt_ + spacingSeconds);
            }
        }
        if (!pending_ || now < pendingAt_) return;
        // Cleared before the rebuild runs outside the lock, so a change reported during it is
        // recorded as a new request and not lost.
        pending_ = false;
        lastBuilt_ = now;
    }
    rebuild(now);
}

// Does nothing once the listener is gone. A listener without a recogniser is tried again shortly,
// and one with a recogniser other than fedRecognizer switches the feed off.
void VocabularyFeed::rebuild(double at) {
    const auto listener = parts_.listener.lock();
    if (!listener) return;
    const auto name = listener->recognizerName();
    if (!name) {
        // Turned on before the listener made its recogniser: looked at
        // again a moment after this look (not after whatever time it is
        // by now), so its first requests hear the names too.
        std::lock_guard guard(lock_);
        // This sets the time directly, without the usual spacing after lastBuilt_. A request that
        // came in meanwhile keeps its own time.
        if (active_ && !pending_) {
            pending_ = true;
            pendingAt_ = at + recognizerWaitSeconds;
        }
        return;
    }
    // Switching off also drops the refresh and the watch, but the thread lives on, so setActive
    // can start the feed again later.
    if (*name != fedRecognizer) {
        std::function<void()> unwatch;
        {
            std::lock_guard guard(lock_);
            active_ = false;
            unwatch = stopWatchingLocked();
        }
        if (unwatch) unwatch();
        return;
    }
    auto built = words();
    // The listener is given a list only when it differs from the one it has. The rebuild is
    // counted either way.
    if (built != listener->vocabulary()) listener->setVocabulary(std::move(built));
    std::lock_guard guard(lock_);
    ++rebuilds_;
}

// Without a builder the list is empty, and neither source of names is asked.
std::vector<std::string> VocabularyFeed::words() const {
    return parts_.build ? parts_.build(parts_.running(), parts_.installed(), wordLimit) : std::vector<std::string>();
}

Locked<std::shared_ptr<VocabularyFeed>>& VocabularyFeed::current() {
    static Locked<std::shared_ptr<VocabularyFeed>> feed;
    return feed;
}

// Leaves out applications that are not of the regular kind, have terminated or have no name. Order
// and repeated names stay as they came.
std::vector<std::string> VocabularyFeed::dockNames(const std::vector<ToviPlatform::RunningApplication>& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps)
        if (app.activationPolicy == ToviPlatform::ActivationPolicy::regular && !app.terminated && app.localizedName &&
            !app.localizedName->empty())
            names.push_back(*app.localizedName);
    return names;
}

VocabularyFeed::Names VocabularyFeed::runningNames(std::shared_ptr<ToviPlatform::Workspace> workspace) {
    return [workspace = std::move(workspace)] { return dockNames(workspace->runningApplications()); };
}

// Launches and quits both report through the same callback. The returned function removes both
// observers and holds the workspace, so it can still do so when called late.
VocabularyFeed::WatchApps VocabularyFeed::watchLaunches(std::shared_ptr<ToviPlatform::Workspace> workspace) {
    return [workspace = std::move(workspace)](std::function<void()> changed) -> std::function<void()> {
        namespace Note = ToviPlatform::WorkspaceNotification;
        const auto launched = workspace->addObserver(Note::didLaunchApplication, [changed](const auto&) { changed(); });
        const auto quit = workspace->addObserver(Note::didTerminateApplication, [changed](const auto&) { changed(); });
        return [workspace, launched, quit] {
            workspace->removeObserver(launched);
            workspace->removeObserver(quit);
        };
    };
}

// If one watch is absent the other is returned as it is; if both are, the result is empty and
// setActive starts no watch.
VocabularyFeed::WatchApps VocabularyFeed::both(WatchApps first, WatchApps second) {
    if (!first) return second;
    if (!second) return first;
    return [first = std::move(first), second = std::move(second)](std::function<void()> changed) {
        auto endFirst = first(changed);
        auto endSecond = second(std::move(changed));
        return std::function<void()>([endFirst = std::move(endFirst), endSecond = std::move(endSecond)] {
            if (endFirst) endFirst();
            if (endSecond) endSecond();
        });
    };
}

}  // namespace ToviKit
