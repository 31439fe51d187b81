/*
 * Keeps a snapshot of the app's own windows that any thread can read, and moves those windows out
 * of the way of the actuator's input. Window reads run on the main executor and end in store,
 * which replaces the snapshot under lock_. Around an action the order is clear, actingAt,
 * actionEnded: windows are ordered out and their places noted, kept away while input lands there,
 * then given a time to count as back, with late re-reads to follow. The jobs that read windows
 * hold the tracker weakly and do nothing once it is gone.
 */
#include "ToviKit/LiveSystem/OwnWindows.h"

#include <stdexcept>
#include <utility>

#include "ToviAct/Core/Geometry.h"
#include "ToviKit/LiveSystem/StepAside.h"

namespace ToviKit {

namespace P = ToviPlatform;
using ToviCore::Rect;

namespace {

// A job handed to the main executor and its result: a caller that gave up
// before the job started keeps it from running at all.
template <class R>
struct Handoff {
    std::mutex lock;
    // Both flags are set under the lock, and whichever comes first decides: a started job can't be
    // abandoned, and an abandoned one never starts.
    bool started = false;
    bool abandoned = false;
    // Stays empty until the job has returned, which is how the waiting side knows it is done.
    std::optional<R> result;
};

}  // namespace

// The tracker hands out weak_from_this, which needs an object owned by a shared_ptr, so it is
// created here. The desktop and onRead may be left empty.
std::shared_ptr<OwnWindows> OwnWindows::make(Parts parts) {
    if (!parts.main || !parts.clock || !parts.sleeper)
        throw std::invalid_argument("the own-window tracker needs a main executor, a clock and its sleeper");
    return std::shared_ptr<OwnWindows>(new OwnWindows(std::move(parts)));
}

OwnWindows::OwnWindows(Parts parts) : parts_(std::move(parts)) {}

OwnWindows::~OwnWindows() { shutdown(); }

void OwnWindows::shutdown() {
    {
        // From here on actionEnded sets no return time and plans no more reads.
        std::lock_guard<std::mutex> guard(lock_);
        shutDown_ = true;
    }
    // Wakes the timers and the callers waiting in runOnMain, so the join below does not wait for
    // their deadlines.
    closing_->cancel("the own-window tracker is shutting down");
    {
        std::lock_guard<std::mutex> guard(timerLock_);
        // Set before the join and under the lock refreshAt takes, so no timer can join the group
        // while it is being waited for.
        timersClosed_ = true;
    }
    timers_.join();
    std::vector<std::shared_ptr<P::Watch>> watches;
    {
        std::lock_guard<std::mutex> guard(watchLock_);
        // Taken out under the lock and cancelled outside it, so no platform call runs with
        // watchLock_ held. A second shutdown finds the list empty.
        watches.swap(watches_);
    }
    for (const auto& watch : watches) watch->cancel();
}

std::shared_ptr<const P::Desktop> OwnWindows::desktop() const {
    return parts_.desktop ? parts_.desktop : P::currentDesktop();
}

// Runs the job on the main executor and returns its result, or nothing when closing or out of
// time. It waits up to mainWaitLimit for the job, then once more if the job has begun. An empty
// answer therefore does not prove that the job never ran.
template <class F>
static auto runOnMain(const OwnWindows::Parts& parts, const ToviCore::CancelToken& closing, F job)
    -> std::optional<decltype(job())> {
    using R = decltype(job());
    if (closing.isCancelled()) return std::nullopt;
    // Waiting here would block the very thread the job needs, so it runs at once.
    if (parts.main->isMainThread()) return job();
    // Shared with the posted job, which may finish after the caller has given up and must still
    // have somewhere to write.
    auto handoff = std::make_shared<Handoff<R>>();
    const auto sleeper = parts.sleeper;
    parts.main->post([handoff, sleeper, job = std::move(job)]() mutable {
        {
            std::lock_guard<std::mutex> guard(handoff->lock);
            if (handoff->abandoned) return;
            handoff->started = true;
        }
        // Runs without the lock, so the waiting side can check for a result meanwhile.
        R result = job();
        {
            std::lock_guard<std::mutex> guard(handoff->lock);
            handoff->result = std::move(result);
        }
        // Comes after the result is stored, so the woken waiter finds it.
        sleeper->notify();
    });
    const auto done = [handoff] {
        std::lock_guard<std::mutex> guard(handoff->lock);
        return handoff->result.has_value();
    };
    if (!sleeper->waitFor(done, parts.clock->now() + parts.mainWaitLimit, &closing)) {
        {
            std::lock_guard<std::mutex> guard(handoff->lock);
            if (!handoff->started) {
                handoff->abandoned = true;
                return std::nullopt;
            }
        }
        // Running now: its end is near.
        if (!sleeper->waitFor(done, parts.clock->now() + parts.mainWaitLimit, &closing)) return std::nullopt;
    }
    std::lock_guard<std::mutex> guard(handoff->lock);
    return std::move(handoff->result);
}

bool OwnWindows::onMain(std::function<void()> job) {
    // The job returns nothing, so true stands in as the result that marks it finished.
    return runOnMain(parts_, *closing_,
                     [job = std::move(job)] {
                         job();
                         return true;
                     })
        .has_value();
}

void OwnWindows::setBarAside(BarAside bar) {
    std::lock_guard<std::mutex> guard(lock_);
    bar_ = std::move(bar);
}

void OwnWindows::start() {
    // Subscribes before the first read: a change between the two then causes another read, where
    // the other order would miss it.
    std::weak_ptr<OwnWindows> weak = weak_from_this();
    (void)onMain([weak] {
        auto self = weak.lock();
        if (self) self->watch();
        if (self) self->store(self->look());
    });
}

void OwnWindows::watch() {
    {
        std::lock_guard<std::mutex> guard(watchLock_);
        // A repeated start keeps the first subscription and adds no second one.
        if (!watches_.empty()) return;
    }
    const auto d = desktop();
    if (!d || !d->appWindowsFacility) return;
    std::weak_ptr<OwnWindows> weak = weak_from_this();
    const auto main = parts_.main;
    P::RunLoop onMain = [main](std::function<void()> job) { main->post(std::move(job)); };
    auto subscription = d->appWindowsFacility->watch(std::move(onMain), [weak](const P::AppWindowsChange&) {
        if (auto tracker = weak.lock()) tracker->refresh();
    });
    {
        std::lock_guard<std::mutex> guard(watchLock_);
        // shutdown cancels closing_ before it empties the list. So either the subscription is in
        // the list in time to be cancelled there, or the cancellation is seen here and it is
        // dropped below.
        if (!closing_->isCancelled()) {
            watches_.push_back(std::move(subscription));
            return;
        }
    }
    subscription->cancel();  // shut down meanwhile
}

void OwnWindows::refresh() {
    std::weak_ptr<OwnWindows> weak = weak_from_this();
    (void)onMain([weak] {
        if (auto self = weak.lock()) self->store(self->look());
    });
}

OwnWindows::Seen OwnWindows::look() const {
    Seen seen;
    const auto d = desktop();
    if (!d || !d->appWindowsFacility) return seen;
    P::AppWindows& app = *d->appWindowsFacility;
    const auto windows = app.windows();
    const bool hidden = app.isHidden();
    bool normalSeen = false;
    bool panelSeen = false;
    for (const P::AppWindow& w : windows) {
        // Only windows that would take a click count as frames: shown, not click-through, not
        // minimised, opaque enough and not fully covered.
        if (w.visible && !w.ignoresMouseEvents && !w.miniaturized && w.alpha > clickableAlpha && w.occlusionVisible)
            seen.frames.push_back(ToviAct::core(w.frame));
        if (w.isKey && w.visible) seen.toviIsKey = true;
        if (!w.isPanel && w.visible && !w.miniaturized && w.onActiveSpace && w.occlusionVisible) normalSeen = true;
        // A panel need not be free of cover, but it must take clicks. The reading card is left
        // out, so it alone never makes the answer true.
        if (w.isPanel && w.role != P::AppWindowRole::readingCard && w.visible && !w.ignoresMouseEvents &&
            w.onActiveSpace)
            panelSeen = true;
    }
    // A hidden app overrules the windows: with one visible panel and the app hidden, this is
    // false.
    seen.cardCanBeSeen = !hidden && (normalSeen || panelSeen);
    return seen;
}

void OwnWindows::store(Seen seen) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        frames_ = std::move(seen.frames);
        toviIsKey_ = seen.toviIsKey;
        cardCanBeSeen_ = seen.cardCanBeSeen;
    }
    // Called after lock_ is released, so the callback may use the getters without deadlock.
    if (parts_.onRead && !closing_->isCancelled()) parts_.onRead();
}

std::vector<Rect> OwnWindows::frames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
}

bool OwnWindows::toviIsKey() const {
    std::lock_guard<std::mutex> guard(lock_);
    return toviIsKey_;
}

bool OwnWindows::cardCanBeSeen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cardCanBeSeen_;
}

TakeoverRules::Aside OwnWindows::aside() const {
    std::lock_guard<std::mutex> guard(lock_);
    return aside_;
}

std::vector<Rect> OwnWindows::takeoverFrames() const {
    const double now = parts_.clock->now();
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Rect> out = frames_;
    // For a short while after their return time the old places count beside the snapshot, which
    // may not list the returned windows yet. The start of that span is included and its end is
    // not.
    if (aside_.backAt && *aside_.backAt <= now && now < *aside_.backAt + stillOursAfter)
        out.insert(out.end(), aside_.frames.begin(), aside_.frames.end());
    return out;
}

OwnWindows::Moved OwnWindows::move(const BarAside& bar) const {
    Moved moved;
    const double now = parts_.clock->now();
    const auto d = desktop();
    if (!d || !d->appWindowsFacility) return moved;
    P::AppWindows& app = *d->appWindowsFacility;
    const auto windows = app.windows();
    std::vector<StepAside::WindowFacts> facts;
    facts.reserve(windows.size());
    for (const auto& w : windows) facts.push_back(StepAside::factsOf(w));
    // Without a callback to ask, the card is taken to be showing.
    const bool showing = bar.cardShowing ? bar.cardShowing() : true;
    const auto moves = StepAside::plan(facts, static_cast<bool>(bar.stepAside), showing);
    for (const auto& w : windows) {
        const auto found = moves.find(w.number);
        if (found == moves.end()) continue;
        if (found->second == StepAside::Move::orderOut) {
            // Only windows ordered out are noted, since clear waits for those alone; windows
            // ordered back leave no trace in the result.
            moved.frames.push_back(ToviAct::core(w.frame));
            moved.numbers.push_back(w.number);
            // Told before the window goes, once for each window ordered out, with the same time
            // for all of them.
            if (bar.stepAside) bar.stepAside(now);
            (void)app.orderOut(w.number);
        } else {
            (void)app.orderBack(w.number);
        }
    }
    return moved;
}

void OwnWindows::waitForWindowServer(const std::vector<std::uint32_t>& numbers) const {
    const auto d = desktop();
    const double start = parts_.clock->now();
    // Ends when none of the windows is listed any more or the time limit is reached, so the caller
    // has to check which it was.
    while (d && StepAside::listedOnScreen(numbers, *d) && parts_.clock->now() - start < windowServerWait) {
        // A sleep cut short does not end the wait; shutting down does.
        if (!parts_.sleeper->sleep(windowServerPoll, closing_.get()) && closing_->isCancelled()) return;
    }
}

void OwnWindows::clear() {
    BarAside bar;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Copied so that the bar's callbacks run later without lock_ held.
        bar = bar_;
    }
    std::weak_ptr<OwnWindows> weak = weak_from_this();
    const auto moved = runOnMain(parts_, *closing_, [weak, bar] {
        const auto self = weak.lock();
        return self ? self->move(bar) : Moved{};
    });
    // The main executor did not answer in time or the tracker is closing, so no window is recorded
    // as moved.
    if (!moved) return;
    bool stillListed = false;
    if (!moved->numbers.empty()) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // With no return time and acting set, the windows count as aside until actionEnded.
            // When nothing was ordered out, the earlier record stays.
            aside_ = TakeoverRules::Aside{.frames = moved->frames, .backAt = std::nullopt, .acting = true};
        }
        waitForWindowServer(moved->numbers);
        const auto d = desktop();
        // Asked again because the wait may have ended on its time limit.
        stillListed = d && StepAside::listedOnScreen(moved->numbers, *d);
    }
    (void)onMain([weak, stillListed, frames = moved->frames] {
        const auto self = weak.lock();
        if (!self) return;
        // store replaces the frames, so the fresh read must come before the old places are added.
        // The next store drops them again.
        self->store(self->look());
        if (!stillListed) return;
        // The window server has not taken them away yet: the actuator still refuses points under them.
        std::lock_guard<std::mutex> guard(self->lock_);
        self->frames_.insert(self->frames_.end(), frames.begin(), frames.end());
    });
}

void OwnWindows::actingAt(ToviCore::Point point) {
    const double now = parts_.clock->now();
    std::function<void(double)> stepAside;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Aside means an action is under way or the return time still lies ahead.
        const bool aside = aside_.acting || (aside_.backAt && now < *aside_.backAt);
        // A point away from the places the windows left does not delay their return.
        if (!aside || !TakeoverRules::inside(point, aside_.frames)) return;
        // Takes back a planned return. If an action ended at 10 and the return is due at 11, input
        // there at 10.5 keeps the windows away until the next actionEnded.
        aside_.backAt.reset();
        aside_.acting = true;
        stepAside = bar_.stepAside;
    }
    // The callback was copied under the lock and runs after it is released, as the main thread may
    // need lock_ meanwhile.
    if (stepAside) (void)onMain([stepAside, now] { stepAside(now); });
}

void OwnWindows::actionEnded() {
    const double now = parts_.clock->now();
    std::function<void(double)> ended;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Nothing to do when no window was moved aside, or when the end has already been reported.
        if (!aside_.acting || shutDown_) return;
        aside_.backAt = now + backAfterAction;
        aside_.acting = false;
        ended = bar_.actionEnded;
    }
    // Posted without waiting, so the actuator is not held up by the bar.
    if (ended) parts_.main->post([ended, now] { ended(now); });
    // Windows can still change after the action, so they are read twice more, both times counted
    // from its end.
    refreshAt(now + firstLateRefresh);
    refreshAt(now + secondLateRefresh);
}

void OwnWindows::refreshAt(double deadline) {
    std::lock_guard<std::mutex> guard(timerLock_);
    if (timersClosed_) return;
    // The timer holds the tracker weakly and does not keep it alive. Its condition never comes
    // true, so a notify meant for another waiter does not end it early; the deadline or shutdown
    // does.
    timers_.start(
        [weak = weak_from_this(), main = parts_.main, sleeper = parts_.sleeper, closing = closing_, deadline] {
            (void)sleeper->waitFor([] { return false; }, deadline, closing.get());
            // Tells a wait ended by shutdown from one that reached its deadline.
            if (closing->isCancelled()) return;
            main->post([weak] {
                if (auto self = weak.lock()) self->store(self->look());
            });
        });
}

void bindActuator(ToviAct::ActuatorSettings& settings, const std::shared_ptr<OwnWindows>& tracker) {
    // Held weakly, so the actuator's settings do not keep the tracker alive; once it is gone the
    // callbacks do nothing and report no windows.
    std::weak_ptr<OwnWindows> weak = tracker;
    settings.ownWindows = [weak] {
        const auto own = weak.lock();
        return own ? own->frames() : std::vector<Rect>{};
    };
    settings.clearOwnWindows = [weak] {
        if (const auto own = weak.lock()) own->clear();
    };
    settings.actionEnded = [weak] {
        if (const auto own = weak.lock()) own->actionEnded();
    };
    settings.actingAt = [weak](ToviCore::Point point) {
        if (const auto own = weak.lock()) own->actingAt(point);
    };
}

}  // namespace ToviKit
