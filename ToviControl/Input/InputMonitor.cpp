/*
 * Turns the events of a listen-only tap into escape, takeover and activity callbacks. The tap
 * posts each delivery to a queue; one thread takes them in order through handle(), which asks the
 * detector for a verdict and then folds the person's input into paced reports. `lock` guards
 * handlers, detector and tap, `loopLock` the queue, and the two are never held together. Callbacks
 * run with neither held, so they can call back into the monitor. start() and stop() create and end
 * the tap and the thread as a pair.
 */
#include "ToviControl/Input/InputMonitor.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "ToviCore/Gate/ToviInput.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviControl {

namespace {

namespace P = ToviPlatform;

// Seconds between activity reports: after one at 5.00, an event at 5.04 waits until 5.10.
constexpr double reportInterval = 0.1;
constexpr double warpWindow = 0.15;
// Covers bits 17 to 20. Caps Lock is bit 16 and falls outside, so having it on does not keep
// Escape from counting.
constexpr std::uint64_t modifierFlags = 0x1E0000;  // Shift, Control, Option, Command
constexpr std::int64_t escapeKeyCode = 53;

// Releases of keys and buttons are not listened for, so a click or key counts at its press.
// handle() drops types it has no case for, so a type added here needs a case there.
constexpr std::uint64_t listenedTypes =
    P::eventMaskBit(P::EventType::leftMouseDown) | P::eventMaskBit(P::EventType::rightMouseDown) |
    P::eventMaskBit(P::EventType::otherMouseDown) | P::eventMaskBit(P::EventType::mouseMoved) |
    P::eventMaskBit(P::EventType::leftMouseDragged) | P::eventMaskBit(P::EventType::rightMouseDragged) |
    P::eventMaskBit(P::EventType::otherMouseDragged) | P::eventMaskBit(P::EventType::keyDown) |
    P::eventMaskBit(P::EventType::flagsChanged) | P::eventMaskBit(P::EventType::scrollWheel);
// Ties the mask to the numeric event types: keyDown is 10 and gives 0x400, leftMouseDown is 1 and
// gives 0x2.
static_assert(listenedTypes == 0xA4014EA);

bool mayListen() {
    const auto& desktop = P::desktop();
    return desktop.permissions().preflightListenEventAccess() || desktop.accessibility().isProcessTrusted();
}

}  // namespace

// The thread owns this state jointly with the monitor, while the tap's callbacks hold only weak
// pointers. Since the tap is stored in here, a strong pointer in its callback would form a cycle
// that keeps both alive.
struct InputMonitor::Shared {
    const ToviCore::Clock& uptime;
    ToviCore::Sleeper& sleeper;

    // Guards the handlers, the detector and the tap fields.
    mutable std::mutex lock;
    std::function<void()> onEscape;
    std::function<void(UserActivity)> onUserActivity;
    std::function<void(std::string)> onTakeover;
    TakeoverDetector detector;
    std::shared_ptr<P::EventTap> tap;
    std::thread thread;
    // A thread stopped from one of its own handlers, joined later.
    std::thread retired;

    // The monitor thread's run loop: deliveries of the tap, each with the
    // uptime at which the tap handed it over.
    struct Job {
        double tappedAt;
        std::function<void()> run;
    };
    mutable std::mutex loopLock;
    mutable std::condition_variable loopCv;
    std::deque<Job> jobs;
    std::uint64_t posted = 0;
    // Raised after a job has run, not when it leaves the queue. With 3 posted and 2 done, the
    // queue may be empty while the third is still being handled.
    std::uint64_t done = 0;
    bool stopping = false;
    // When the delayed activity report is due; set on the monitor thread.
    std::optional<double> flushAt;

    // Monitor thread only.
    double tappedAt = 0;
    double lastEmit = 0;
    // Travel since the last report. It also grows while a click or key is waiting, and is dropped
    // when that goes out.
    double pendingMove = 0;
    std::optional<UserActivity> pendingKind;
    // Empty until the first move, which therefore adds no distance.
    std::optional<P::Point> lastPoint;

    Shared(const ToviCore::Clock& uptime, ToviCore::Sleeper& sleeper) : uptime(uptime), sleeper(sleeper) {}

    void post(std::function<void()> job);
    void run();
    void handle(std::uint32_t type, const P::Event& event);
    void noteActivity(const ObservedEvent::Kind& kind, P::Point location, double now);
    void emitPending(double now);
};

// Stamps the time before queueing, so a backlog does not shift the detector's time windows.
void InputMonitor::Shared::post(std::function<void()> job) {
    const double now = uptime.now();
    {
        std::lock_guard<std::mutex> guard(loopLock);
        // Refusing here keeps `posted` from running ahead of `done` once the loop has ended.
        if (stopping) return;
        jobs.push_back(Job{now, std::move(job)});
        ++posted;
    }
    loopCv.notify_all();
    // The thread may be waiting on the condition variable or, with a report scheduled, in the
    // sleeper, so both are woken.
    sleeper.notify();
}

// Runs queued jobs first; with none left it sleeps until the scheduled report is due, or without a
// time limit if there is none.
void InputMonitor::Shared::run() {
    std::unique_lock<std::mutex> guard(loopLock);
    while (!stopping) {
        if (!jobs.empty()) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // Released during the job so that the tap can go on posting and a handler can call
            // stop(), which takes this lock.
            guard.unlock();
            tappedAt = job.tappedAt;
            job.run();
            guard.lock();
            ++done;
            loopCv.notify_all();
            continue;
        }
        if (flushAt) {
            const double at = *flushAt;
            // The predicate below takes loopLock itself, so holding it here would deadlock.
            guard.unlock();
            const bool woken = sleeper.waitFor(
                [this] {
                    std::lock_guard<std::mutex> g(loopLock);
                    return stopping || !jobs.empty();
                },
                at);
            if (!woken) emitPending(uptime.now());
            guard.lock();
            if (!woken) {
                // Cleared only after the handler has returned, so waitUntilHandled() still sees
                // the report as due while it is being delivered.
                flushAt.reset();
                loopCv.notify_all();
            }
            continue;
        }
        loopCv.wait(guard, [this] { return stopping || !jobs.empty(); });
    }
    // Deliveries still queued are dropped with the tap; the pending activity
    // stays for the next start.
    jobs.clear();
    // Counts the dropped jobs as handled, so the two counters agree again at the next start.
    done = posted;
    flushAt.reset();
    loopCv.notify_all();
}

// Runs on the monitor thread for each delivery. The order is fixed: tap upkeep, Escape, takeover,
// activity.
void InputMonitor::Shared::handle(std::uint32_t type, const P::Event& event) {
    if (type == P::EventType::tapDisabledByTimeout || type == P::EventType::tapDisabledByUserInput) {
        std::shared_ptr<P::EventTap> current;
        {
            std::lock_guard<std::mutex> guard(lock);
            current = tap;
        }
        // A disabled tap delivers nothing more until it is enabled again. stop() empties the
        // field, so a notice handled after that finds no tap to enable.
        if (current) current->enable(true);
        return;
    }
    // The time of tapping, which run() stored just before this job.
    const double now = tappedAt;
    const bool synthetic = event.userData() == ToviCore::ToviInput::eventTag;

    ObservedEvent::Kind kind{ObservedEvent::Scroll{}};
    switch (type) {
        case P::EventType::leftMouseDown:
        case P::EventType::rightMouseDown:
        case P::EventType::otherMouseDown:
            kind = ObservedEvent::MouseDown{};
            break;
        case P::EventType::mouseMoved:
        case P::EventType::leftMouseDragged:
        case P::EventType::rightMouseDragged:
        case P::EventType::otherMouseDragged:
            kind = ObservedEvent::Move{event.location.x, event.location.y,
                                       event.doubleField(P::EventField::mouseEventDeltaX),
                                       event.doubleField(P::EventField::mouseEventDeltaY)};
            break;
        case P::EventType::keyDown:
            kind = ObservedEvent::KeyDown{event.keyCode()};
            break;
        case P::EventType::flagsChanged:
            kind = ObservedEvent::Modifiers{event.flags & modifierFlags};
            break;
        case P::EventType::scrollWheel:
            kind = ObservedEvent::Scroll{};
            break;
        default:
            return;
    }

    // Only a plain first press counts: autorepeat and Escape with a modifier do not. Just the
    // armed flag is checked, so Escape still reports while takeover is suspended. The same press
    // then goes on to the detector and can also count as a takeover.
    if (type == P::EventType::keyDown && !synthetic &&
        event.integerField(P::EventField::keyboardEventAutorepeat) == 0 && event.keyCode() == escapeKeyCode &&
        (event.flags & modifierFlags) == 0) {
        std::function<void()> escape;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (detector.armed()) escape = onEscape;
        }
        if (escape) escape();
    }

    Verdict verdict;
    std::function<void(std::string)> takeover;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Agent events are passed on too, because the detector learns from them where the pointer
        // will land.
        verdict = detector.observe(ObservedEvent{kind, now, synthetic});
        takeover = onTakeover;
    }
    // Called after `lock` is released: a handler that asks armed() takes the same mutex, which is
    // not recursive.
    if (verdict.userTookOver && takeover) takeover(*verdict.userTookOver);

    if (synthetic) {
        // The next real move is measured from where the agent left the pointer.
        if (std::holds_alternative<ObservedEvent::Move>(kind)) lastPoint = event.location;
        return;
    }
    // Reached whether or not the detector is armed or suspended; activity does not depend on
    // takeover.
    noteActivity(kind, event.location, now);
}

// Merges an event into the pending report, then sends it at once or schedules it for the end of
// the interval.
void InputMonitor::Shared::noteActivity(const ObservedEvent::Kind& kind, P::Point location, double now) {
    UserActivity candidate;
    if (std::holds_alternative<ObservedEvent::Move>(kind)) {
        // Measured between positions, not from the event's deltas: from (100, 300) to (103, 304)
        // adds 5 points.
        if (lastPoint) pendingMove += std::hypot(location.x - lastPoint->x, location.y - lastPoint->y);
        lastPoint = location;
        candidate = UserActivity::mouseMoved(pendingMove);
    } else if (std::holds_alternative<ObservedEvent::MouseDown>(kind)) {
        candidate = UserActivity::mouseDown();
    } else if (std::holds_alternative<ObservedEvent::Scroll>(kind)) {
        candidate = UserActivity::scroll();
    } else {
        // Modifier changes are reported as keys too, on release as well as on press.
        candidate = UserActivity::keyDown();
    }
    // A waiting click, key or scroll is never replaced by something lesser;
    // a move only ever replaces a move.
    const bool keep = pendingKind && pendingKind->kind != UserActivity::Kind::mouseMoved &&
                      pendingKind->priority() > candidate.priority();
    // By priority, a waiting key (2) outlasts a scroll (1) but gives way to a click (3).
    if (!keep) pendingKind = candidate;
    if (now - lastEmit >= reportInterval) {
        emitPending(now);
    } else {
        std::lock_guard<std::mutex> guard(loopLock);
        // Needs no wake-up: this runs on the loop's own thread, which looks at flushAt again
        // before it sleeps.
        flushAt = lastEmit + reportInterval;
    }
}

void InputMonitor::Shared::emitPending(double now) {
    // Happens when a scheduled flush comes after noteActivity() has already sent the report
    // directly.
    if (!pendingKind) return;
    UserActivity activity = *pendingKind;
    if (activity.kind == UserActivity::Kind::mouseMoved) activity.distance = pendingMove;
    // Cleared before the handler is called. After 30 points of travel and a click, the click alone
    // is reported and the next distance starts from 0.
    pendingKind.reset();
    pendingMove = 0;
    lastEmit = now;
    std::function<void(UserActivity)> report;
    {
        std::lock_guard<std::mutex> guard(lock);
        report = onUserActivity;
    }
    if (report) report(activity);
}

InputMonitor::InputMonitor(const ToviCore::Clock& uptime, ToviCore::Sleeper& sleeper)
    : uptime_(uptime), shared_(std::make_shared<Shared>(uptime, sleeper)) {}

InputMonitor::~InputMonitor() {
    stop();
    // stop() joins a running thread, but one that an earlier handler stopped may still wait here,
    // and destroying a joinable std::thread terminates the program.
    joinRetired();
}

// Takes the thread out under the lock but joins without it, since that thread may still need
// `lock` to finish its handler. A thread cannot join itself, hence the id check.
void InputMonitor::joinRetired() {
    std::thread retired;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        if (!shared_->retired.joinable() || shared_->retired.get_id() == std::this_thread::get_id()) return;
        retired = std::move(shared_->retired);
    }
    retired.join();
}

void InputMonitor::setOnEscape(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->onEscape = std::move(handler);
}

void InputMonitor::setOnUserActivity(std::function<void(UserActivity)> handler) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->onUserActivity = std::move(handler);
}

void InputMonitor::setOnTakeover(std::function<void(std::string)> handler) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->onTakeover = std::move(handler);
}

bool InputMonitor::armed() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->detector.armed();
}

void InputMonitor::setArmed(bool armed) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->detector.setArmed(armed);
}

TakeoverDetector InputMonitor::detectorSettings() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->detector;
}

void InputMonitor::setDetectorSettings(const TakeoverDetector& settings) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    const bool armed = shared_->detector.armed();
    const double grace = shared_->detector.motionGraceUntil();
    TakeoverDetector next = settings;
    // Must come before the grace is restored, because a change of the armed flag resets the grace.
    next.setArmed(armed);  // clears the recent moves when it differs
    next.replaceMotionGrace(grace);
    shared_->detector = next;
}

bool InputMonitor::isRunning() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    // The tap pointer marks the running state; stop() clears it before the thread has ended.
    return shared_->tap != nullptr;
}

bool InputMonitor::start() {
    // The old thread must be gone before `stopping` is cleared below, or its loop would carry on
    // beside the new one.
    joinRetired();
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        if (shared_->tap) return true;
    }
    if (!mayListen()) return false;
    std::weak_ptr<Shared> weak = shared_;
    auto tap = P::desktop().events().createListenOnlyTap(P::EventTapLocation::session, listenedTypes,
                                                         [weak](std::uint32_t type, const P::Event& event) {
                                                             if (auto shared = weak.lock()) shared->handle(type, event);
                                                         });
    if (!tap) return false;
    {
        std::lock_guard<std::mutex> guard(shared_->loopLock);
        // Cleared before the thread exists; otherwise run() would return at once and post() would
        // refuse events.
        shared_->stopping = false;
    }
    // Shared with the thread, which may still be signalling when start() returns.
    auto ready = ToviCore::OneShotSignal::make();
    auto shared = shared_;
    std::thread thread([shared, tap, ready] {
        // Linux allows 15 characters plus the terminator and rejects longer names.
        pthread_setname_np(pthread_self(), threadLabel.substr(0, 15).c_str());
        std::weak_ptr<Shared> loop = shared;
        tap->addToRunLoop([loop](std::function<void()> job) {
            if (auto owner = loop.lock()) owner->post(std::move(job));
        });
        // Enabled only once the queue is attached, so deliveries have somewhere to go.
        tap->enable(true);
        ready->resolve({});
        shared->run();
    });
    // The thread's first steps never wait on anything.
    (void)ready->wait();
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->tap = std::move(tap);
    shared_->thread = std::move(thread);
    return true;
}

// Takes tap and thread out under the lock, then shuts them down without it, because the thread may
// need the lock to finish its current job.
void InputMonitor::stop() {
    std::shared_ptr<P::EventTap> tap;
    std::thread thread;
    std::thread older;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        tap = std::move(shared_->tap);
        shared_->tap.reset();
        if (shared_->thread.joinable() && shared_->thread.get_id() == std::this_thread::get_id()) {
            // Stopped from one of its own handlers: the thread ends once the
            // handler returns, and the next start or the destructor joins it.
            older = std::move(shared_->retired);
            // Assigning over a joinable std::thread terminates the program, so the slot was first
            // emptied into `older`.
            shared_->retired = std::move(shared_->thread);
        } else {
            thread = std::move(shared_->thread);
        }
    }
    if (tap) {
        tap->enable(false);
        tap->removeFromRunLoop();
    }
    {
        std::lock_guard<std::mutex> guard(shared_->loopLock);
        // Set under loopLock so that run() cannot miss it between testing its condition and going
        // to sleep.
        shared_->stopping = true;
    }
    shared_->loopCv.notify_all();
    shared_->sleeper.notify();
    // Empty when a handler called stop(), so the thread never tries to join itself.
    if (thread.joinable()) thread.join();
    if (older.joinable()) older.join();
    if (tap) tap->invalidate();
}

void InputMonitor::suspendTakeover() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->detector.suspend();
}

void InputMonitor::resumeTakeover() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->detector.resume();
}

void InputMonitor::graceMotion(double seconds) {
    // At uptime 100, a grace of 0.5 seconds covers moves stamped before 100.5.
    const double until = uptime_.now() + seconds;
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->detector.graceMotion(until);
}

void InputMonitor::expectWarp(P::Point point) {
    const double now = uptime_.now();
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->detector.expectWarp(point.x, point.y, now, warpWindow);
}

// Takes the posted count once, so later events do not prolong the wait. The limit is in real time
// because a manual uptime clock may stand still. From inside a handler it would wait for its own
// job.
bool InputMonitor::waitUntilHandled(double realSeconds) const {
    std::unique_lock<std::mutex> guard(shared_->loopLock);
    const auto target = shared_->posted;
    return shared_->loopCv.wait_for(guard, std::chrono::duration<double>(realSeconds), [&] {
        if (shared_->stopping) return true;
        const bool reportDue = shared_->flushAt && *shared_->flushAt <= uptime_.now();
        return shared_->done >= target && !reportDue;
    });
}

}  // namespace ToviControl
