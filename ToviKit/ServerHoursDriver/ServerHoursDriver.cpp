/*
 * Keeps a model server running during the person's server hours. Timers, wake events, server
 * changes and edits of the schedule lead to evaluate(), where decide() compares the clock, the
 * calendar, the memory and the server's state, acts, and sets the state shown; schedule() then
 * sets one timer for the next instant that matters. A failed start comes back through
 * serverChanged() and becomes either a retry or a pause until the window ends. State is shared
 * without locks, so callbacks are posted to the main queue before they touch it.
 */
#include "ToviKit/ServerHoursDriver/ServerHoursDriver.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

using ToviPlatform::Date;
using ToviUI::UIModelServer;
using ToviUI::UIServerHoursState;

// The pinger takes its queue from parts_, which must therefore be initialised before it. No
// decision is made and no timer set until run().
ServerHoursDriver::ServerHoursDriver(Parts parts, ServerHoursMemory memory, ServerSchedule hours)
    : parts_(std::move(parts)), pinger_(parts_.main), memory_(std::move(memory)) {
    hours_ = hours;
}

// Timer and wake watch are cancelled first. Dropping life_ then expires the weak pointers held by
// callbacks already queued, so they return without touching the destroyed driver.
ServerHoursDriver::~ServerHoursDriver() {
    shutdown();
    life_.reset();
    parts_.work->close();
}

// Null is replaced by an object that stands for no keep-alive, so keepOn() needs no null check for
// what is set here.
void ServerHoursDriver::setKeepAlive(std::shared_ptr<const ServerKeepAlive> keepAlive) {
    parts_.keepAlive = keepAlive ? std::move(keepAlive) : std::make_shared<NoKeepAlive>();
}

// MARK: - Small helpers

std::string ServerHoursDriver::timeText(Date date) const {
    return ToviPlatform::Dates::formatSkeleton(date, "HHmm", parts_.zone(), parts_.locale);
}

// An equal state is not reported again, so evaluate() may run as often as it likes without
// repeating onChange. The new value is in place before the callback runs.
void ServerHoursDriver::setState(UIServerHoursState next) {
    if (next == state_) return;
    state_ = std::move(next);
    if (onChange) onChange(state_);
}

// Reports only real changes, so onMemory is not called for a decision that leaves the memory as it
// was.
void ServerHoursDriver::storeMemory(ServerHoursMemory next) {
    if (next == memory_) return;
    memory_ = std::move(next);
    if (onMemory) onMemory(memory_);
}

void ServerHoursDriver::acquiring(Date now, const ServerWindow& current) {
    // Before any start has been tried there is no beginning to show, so the present instant stands
    // in for it.
    setState(UIServerHoursState::acquiring(acquiringSince_.value_or(now), current.end));
}

// Only the pause fields change; the record of a used one-time window is kept.
void ServerHoursDriver::pause(Date until, const std::string& reason) {
    auto next = memory_;
    next.pausedUntil = until;
    next.pausedReason = reason;
    storeMemory(std::move(next));
}

// The first use is the one recorded. Later calls, such as each evaluation while the server is up,
// change nothing.
void ServerHoursDriver::markOnceUsed(const ServerWindow& window) {
    if (memory_.onceStart) return;
    auto next = memory_;
    next.onceStart = window.start;
    next.onceEnd = window.end;
    storeMemory(std::move(next));
}

// MARK: - Loop

void ServerHoursDriver::run() {
    if (running_) return;
    running_ = true;
    if (parts_.wakeEvents) {
        // The callbacks capture this, and the weak pointer tells them whether the driver still
        // exists when they run.
        std::weak_ptr<void> weak = life_;
        ToviPlatform::RunLoop onMain = [main = parts_.main](std::function<void()> job) { main->post(std::move(job)); };
        wakeWatch_ = parts_.wakeEvents->watch(onMain, [this, weak](const ToviPlatform::WakeEvent&) {
            if (!weak.expired()) wokeUp();
        });
    }
    evaluate();
}

// Stops timer and watch but keeps the memory, the hours and the current window, so run() can be
// called again.
void ServerHoursDriver::shutdown() {
    running_ = false;
    if (wakeWatch_) wakeWatch_->cancel();
    wakeWatch_.reset();
    if (loopToken_) loopToken_->cancel("shutdown");
    loopToken_.reset();
    loopWakesAt_.reset();
}

void ServerHoursDriver::wokeUp() {
    // What was known of the server before sleep may be out of date, so the next decision asks it
    // again.
    freshChecked_ = false;
    evaluate();
}

void ServerHoursDriver::evaluate() {
    decide();
    // Before run() and after shutdown() a decision is still made, but no timer follows it.
    if (running_) schedule(now());
}

// The next instant at which a decision may differ from this one's; never
// later than longestSleep from now.
void ServerHoursDriver::schedule(Date now) {
    // Entries that are unset or already past are skipped below, so old values need not be removed
    // from here.
    std::vector<std::optional<Date>> due = {memory_.onceEnd, memory_.pausedUntil, retryAt_, nextStartNotBefore_};
    if (window_) {
        due.push_back(window_->end);
        // From this instant on a new start is refused, so the decision changes before the window
        // itself ends.
        due.push_back(window_->end.addingSeconds(-lastStartMargin));
    }
    if (const auto* waiting = state_.asWaiting()) due.push_back(waiting->next);
    if (state_.asHolding()) {
        // The later of the last ping and the last model success, as in keepOn(), so that the timer
        // fires when a ping falls due.
        std::optional<Date> last = lastPing_;
        if (lastModelSuccess_ && (!last || *lastModelSuccess_ > *last)) last = lastModelSuccess_;
        if (last) due.push_back(last->addingSeconds(keepAliveInterval));
    }
    double delay = longestSleep;
    for (const auto& at : due)
        if (at && *at > now) delay = std::min(delay, at->secondsSince(now));

    // One timer exists at a time. The callback also compares its token with the current one, so a
    // replaced timer that still fires does nothing.
    if (loopToken_) loopToken_->cancel("rescheduled");
    auto token = ToviCore::CancelToken::make();
    loopToken_ = token;
    loopWakesAt_ = now.addingSeconds(delay);
    std::weak_ptr<void> weak = life_;
    parts_.work->after(delay, token, [this, weak, token](bool elapsed) {
        if (weak.expired() || !elapsed || token != loopToken_) return;
        loopToken_.reset();
        loopWakesAt_.reset();
        evaluate();
    });
}

// MARK: - The decision

// The calendar is asked again only when the last answer may no longer
// hold: other hours or zone, time gone back, the window over, or the next
// window's start reached. Between two starts nothing else can begin, so
// the answers of one look stand until then.
std::optional<ServerWindow> ServerHoursDriver::currentWindow(Date now, const ToviPlatform::TimeZone& zone) {
    if (placement_ && placement_->hours == hours_ && placement_->zone == zone.identifier() && now >= placement_->at) {
        // Inside a known window the answer holds until its end. With no window, it holds only if
        // the next start is known and still ahead; otherwise the calendar is asked.
        if (placement_->current && now < placement_->current->end) return placement_->current;
        if (!placement_->current && placement_->nextKnown && placement_->next && now < placement_->next->start)
            return std::nullopt;
    }
    placement_ = Placement{.hours = hours_,
                           .zone = zone.identifier(),
                           .at = now,
                           .current = ServerHoursMath::current(now, hours_, zone),
                           .next = std::nullopt};
    return placement_->current;
}

std::optional<ServerWindow> ServerHoursDriver::nextWindow(Date now, const ToviPlatform::TimeZone& zone) {
    const bool placed = placement_ && placement_->hours == hours_ && placement_->zone == zone.identifier() &&
                        !placement_->current && now >= placement_->at;
    if (placed && placement_->nextKnown && placement_->next && now < placement_->next->start) return placement_->next;
    const auto next = ServerHoursMath::next(now, hours_, zone);
    // The next window is stored only beside a placement made at this same instant, so both answers
    // come from one look. currentWindow() runs first in decide() and makes that placement.
    if (placed && placement_->at == now) {
        placement_->next = next;
        placement_->nextKnown = true;
    }
    return next;
}

// The order of the checks matters: expired memory is cleared first, then come schedule and window,
// the pause, the server's state and last a new start. Each branch that settles the matter returns.
void ServerHoursDriver::decide() {
    ServerHoursTarget& server = *parts_.server;
    const Date now = this->now();

    // A used one-time window is over.
    if (memory_.onceEnd && now >= *memory_.onceEnd) {
        // Clears the pause as well. A one-time schedule is switched off here, so the check of
        // enabled below ends its window quietly in the same pass.
        storeMemory({});
        if (hours_.enabled && hours_.repeats == ServerRepeat::once) {
            hours_.enabled = false;
            if (onOnceDone) onOnceDone();
        }
    }
    // The pause is over.
    if (memory_.pausedUntil && now >= *memory_.pausedUntil) {
        auto next = memory_;
        next.pausedUntil.reset();
        next.pausedReason.clear();
        storeMemory(std::move(next));
    }
    if (!hours_.enabled || !server.canStart()) {
        // True means quiet: the end notice is for a window that ran out, not for hours switched
        // off or edited.
        if (window_) windowEnded(true);
        setState(UIServerHoursState::off());
        return;
    }
    const auto zone = parts_.zone();
    const auto current = currentWindow(now, zone);
    if (!current) {
        if (window_) windowEnded(false);
        const auto next = nextWindow(now, zone);
        setState(next ? UIServerHoursState::waiting(next->start) : UIServerHoursState::off());
        return;
    }
    if (window_ && *window_ != *current) {
        // The remembered one-time window follows an edit of the hours made inside it.
        if (hours_.repeats == ServerRepeat::once && memory_.onceStart == window_->start && now < window_->end) {
            auto next = memory_;
            next.onceStart = current->start;
            next.onceEnd = current->end;
            storeMemory(std::move(next));
        }
        windowEnded(true);
    }
    if (!window_) {
        // A new window begins without the retries, failure count, ping time or log mark of the one
        // before.
        window_ = *current;
        freshChecked_ = false;
        retryAt_.reset();
        offlineFailures_ = 0;
        acquiringSince_.reset();
        lastPing_.reset();
        nextStartNotBefore_.reset();
        keepAliveLogged_ = false;
    }
    // Checked before the server is asked or started, so a paused window causes neither.
    if (memory_.pausedUntil && now < *memory_.pausedUntil) {
        setState(UIServerHoursState::paused(memory_.pausedReason, *memory_.pausedUntil));
        return;
    }
    if (!freshChecked_) {
        // Set before the call because the answer leads back to evaluate(), which must pass this
        // step and not ask again.
        freshChecked_ = true;
        std::weak_ptr<void> weak = life_;
        const bool began = server.check([this, weak, main = parts_.main] {
            main->post([this, weak] {
                if (!weak.expired()) evaluate();
            });
        });
        if (began && !server.state().isUp()) {
            acquiring(now, *current);
            return;
        }
    }
    // A one-time schedule that has used one window does not take another: with Monday's start
    // remembered, Tuesday's window gives off.
    if (hours_.repeats == ServerRepeat::once && memory_.onceStart && *memory_.onceStart != current->start) {
        setState(UIServerHoursState::off());
        return;
    }
    const UIModelServer serverState = server.state();
    if (serverState.isUp()) {
        if (hours_.repeats == ServerRepeat::once) markOnceUsed(*current);
        // The server is up, so the attempt is over; a later loss begins a new one with its own
        // starting time.
        acquiringSince_.reset();
        retryAt_.reset();
        setState(UIServerHoursState::holding(current->end));
        keepOn(now, current->end);
        return;
    }
    // Also true for a start made elsewhere. scheduleStarted_ is not set for that one, so the
    // window's end does not cancel it as its own.
    if (server.isStarting()) {
        if (!acquiringSince_) acquiringSince_ = now;
        acquiring(now, *current);
        return;
    }
    if (serverState.isChecking()) {
        acquiring(now, *current);
        return;
    }
    const auto* down = serverState.asDown();
    if (serverState.isNotApplicable() || (down && !down->canStart)) {
        setState(UIServerHoursState::off());
        return;
    }
    if (retryAt_ && now < *retryAt_) {
        acquiring(now, *current);
        return;
    }
    // Too little of the window is left for a start to be worthwhile; exactly the margin counts as
    // too little. Pausing until the end keeps later evaluations from trying again.
    if (lastStartMargin >= current->end.secondsSince(now)) {
        if (server.retryHold()) server.cancelStart();
        pause(current->end, std::string(tooCloseReason));
        setState(UIServerHoursState::paused(memory_.pausedReason, current->end));
        return;
    }
    if (nextStartNotBefore_ && now < *nextStartNotBefore_) {
        acquiring(now, *current);
        return;
    }
    retryAt_.reset();
    if (!acquiringSince_) acquiringSince_ = now;
    // Set before start(), so a change reported during the call finds the start marked as the
    // schedule's and the next one already held back.
    scheduleStarted_ = true;
    nextStartNotBefore_ = now.addingSeconds(retryDelay);
    server.start(server.host());
    if (server.isStarting()) {
        if (hours_.repeats == ServerRepeat::once) markOnceUsed(*current);
        if (onAudit) onAudit("started");
        acquiring(now, *current);
        return;
    }
    // The start did not take hold. The state stays as it was, and nextStartNotBefore_ delays the
    // next try by retryDelay.
    scheduleStarted_ = false;
}

void ServerHoursDriver::windowEnded(bool quiet) {
    ServerHoursTarget& server = *parts_.server;
    const auto ended = window_;
    // Cleared before any cancelling, so a failure reported meanwhile finds no window and sets no
    // retry or pause. The copy serves the one-time check below.
    window_.reset();
    // A running start is cancelled only if the schedule made it; a start held for a retry is
    // cancelled in either case.
    if (scheduleStarted_ && server.isStarting()) server.cancelStart();
    if (server.retryHold()) server.cancelStart();
    scheduleStarted_ = false;
    retryAt_.reset();
    acquiringSince_.reset();
    lastPing_.reset();
    keepAliveLogged_ = false;
    if (!quiet && onNotice) onNotice(std::string(endedNotice));
    // A one-time schedule is finished only if its own window has run to the end. One closed early
    // by an edit stays enabled.
    if (hours_.repeats == ServerRepeat::once && hours_.enabled && ended && memory_.onceStart == ended->start &&
        now() >= ended->end) {
        storeMemory({});
        hours_.enabled = false;
        if (onOnceDone) onOnceDone();
    }
}

void ServerHoursDriver::keepOn(Date now, Date end) {
    if (!keepAliveLogged_) {
        keepAliveLogged_ = true;
        if (onAudit) onAudit("keeping on until " + timeText(end));
    }
    if (pinger_.pinging()) return;
    std::optional<Date> last = lastPing_;
    if (lastModelSuccess_ && (!last || *lastModelSuccess_ > *last)) last = lastModelSuccess_;
    // With no earlier activity the interval begins now, so the first ping comes a full
    // keepAliveInterval later.
    if (!last) {
        lastPing_ = now;
        return;
    }
    if (now.secondsSince(*last) < keepAliveInterval) return;
    std::weak_ptr<void> weak = life_;
    const bool began = pinger_.start(parts_.keepAlive, [this, weak](bool ok) {
        if (weak.expired()) return;
        // A failed ping may mean the server is gone, so it is checked, but only while a window is
        // open.
        if (!ok && window_) parts_.server->check([] {});
    });
    // A ping that could not begin leaves the time alone and is tried again at the next evaluation.
    if (began) lastPing_ = now;
}

// MARK: - Reactions

void ServerHoursDriver::configure(const ServerSchedule& hours) {
    // The old hours are kept to see what was edited. Switching off forgets everything; another
    // repeat drops the used one-time window but keeps a pause; new times matter only for a
    // one-time schedule with a window on record.
    const auto old = hours_;
    hours_ = hours;
    if (!hours.enabled) {
        storeMemory({});
        evaluate();
        return;
    }
    if (!memory_.onceStart && !memory_.onceEnd) {
        evaluate();
        return;
    }
    if (hours.repeats != old.repeats) {
        auto next = memory_;
        next.onceStart.reset();
        next.onceEnd.reset();
        storeMemory(std::move(next));
        evaluate();
        return;
    }
    const bool timesSame = hours.startMinutes == old.startMinutes && hours.endMinutes == old.endMinutes;
    if (hours.repeats != ServerRepeat::once || timesSame) {
        evaluate();
        return;
    }
    // The used window is still running, so it is forgotten with its pause and the new times count
    // as unused.
    if (memory_.onceEnd && now() < *memory_.onceEnd) forgetOnce(true);
    evaluate();
}

void ServerHoursDriver::forgetOnce(bool andItsPause) {
    auto next = memory_;
    // A pause belongs to the one-time window when both end at the same instant; a pause with
    // another end is kept.
    if (andItsPause && next.onceEnd && next.pausedUntil == next.onceEnd) {
        next.pausedUntil.reset();
        next.pausedReason.clear();
    }
    next.onceStart.reset();
    next.onceEnd.reset();
    storeMemory(std::move(next));
}

void ServerHoursDriver::serverChanged(const UIModelServer& now, const UIModelServer& before) {
    const ServerHoursTarget& server = *parts_.server;
    // True once a start has ended and is not merely held for a retry. A failure goes to failed();
    // a server that is neither failed nor up gets readySettle before the next start; one that is
    // up needs nothing more.
    if (before.asStarting() && !server.isStarting() && !server.retryHold()) {
        if (const auto* failure = now.asFailed()) {
            if (scheduleStarted_) failed(failure->message);
        } else if (scheduleStarted_ && !now.isUp()) {
            nextStartNotBefore_ = this->now().addingSeconds(readySettle);
        }
        scheduleStarted_ = false;
    }
    evaluate();
}

// Chooses between a retry and giving up from the words of the message, compared in lower case. A
// lack of machines is retried without a count, being offline three times, and the fourth offline
// failure gives up unless the message also names a lack of machines. Any other message gives up at
// once.
void ServerHoursDriver::failed(const std::string& message) {
    if (!window_) return;
    const Date now = this->now();
    const std::string lower = ToviPlatform::Text::lowercased(message);
    const auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    const bool capacity = has("no gpu machine") || has("no machine free") || has("no gpu free");
    const bool offline = has("offline");
    bool giveUp = false;
    if (offline) {
        ++offlineFailures_;
        if (!capacity && offlineFailures_ > 3) giveUp = true;
    }
    if (!capacity && !offline) giveUp = true;
    const Date retry = now.addingSeconds(retryDelay);
    // A retry that would fall within the last margin of the window could not start anything, so
    // the pause begins now.
    if (lastStartMargin >= window_->end.secondsSince(retry)) giveUp = true;
    if (giveUp) {
        pause(window_->end, message);
        if (onAudit) onAudit("gave up");
        if (onNotice) onNotice("Server hours: " + message);
        return;
    }
    // decide() waits for both instants, so the earlier limit set at the start cannot allow a try
    // before the retry time.
    retryAt_ = retry;
    nextStartNotBefore_ = retry;
    ServerHoursTarget& server = *parts_.server;
    // The host named in the text is the one last tried, which may differ from the one now chosen;
    // without one, the present choice is used.
    server.holdForRetry(retryText(server.lastStartHost().value_or(server.host()), capacity, retry));
}

std::string ServerHoursDriver::retryText(ToviUI::UIServerHost host, bool capacity, Date at) const {
    std::string text;
    if (capacity)
        text = host == ToviUI::UIServerHost::runpod ? "Runpod has no GPU free right now."
                                                    : "AWS has no machine free right now.";
    else
        text = "This Mac is offline, or " + std::string(ToviUI::displayTitle(host)) + " can't be reached.";
    return text + " Trying again at " + timeText(at) + ".";
}

void ServerHoursDriver::skipNow() {
    ServerHoursTarget& server = *parts_.server;
    if (!hours_.enabled || !server.canStart()) return;
    // The calendar is asked directly and not window_, so skipping works even before a first
    // decision has opened the window.
    const auto window = ServerHoursMath::current(now(), hours_, parts_.zone());
    if (!window) return;
    // The pause is stored before anything is cancelled, so an evaluation caused by the cancelling
    // finds it and starts nothing. The empty reason marks a skip by the person.
    pause(window->end, "");
    retryAt_.reset();
    if (server.retryHold()) server.cancelStart();
    if (server.isStarting()) server.cancelStart();
    scheduleStarted_ = false;
    setState(UIServerHoursState::paused("", window->end));
    if (hours_.repeats == ServerRepeat::once) markOnceUsed(*window);
    // The state has been set by hand above, so only the timer is renewed, without a new decision.
    if (running_) schedule(now());
}

// Clears the pause and each limit on the next start, so the evaluation may start the server at
// once; the offline count begins again at zero.
void ServerHoursDriver::resumeNow() {
    if (!hours_.enabled || !parts_.server->canStart()) return;
    auto next = memory_;
    next.pausedUntil.reset();
    next.pausedReason.clear();
    storeMemory(std::move(next));
    retryAt_.reset();
    offlineFailures_ = 0;
    nextStartNotBefore_.reset();
    evaluate();
}

// Only noted here. The next evaluation counts it like a ping, so a server in use is not pinged
// needlessly.
void ServerHoursDriver::noteModelSuccess() { lastModelSuccess_ = now(); }

}  // namespace ToviKit
