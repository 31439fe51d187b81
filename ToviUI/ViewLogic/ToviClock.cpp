/*
 * Keeps one observed time fresh through a chain of one-shot timers. run compares the wanted
 * interval with the one in force and restarts or ends the chain. Each firing sets the next timer,
 * then reads the time if the window's visibility allows it.
 */
#include "ToviUI/ViewLogic/ToviClock.h"

#include <utility>

#include "ToviUI/ViewLogic/StepRowLogic.h"

namespace ToviUI {

// now_ is declared after wallNow_, so the function is already in place when it gives the first
// time.
ToviClock::ToviClock(UIScheduler& scheduler, std::function<ToviPlatform::Date()> wallNow,
                     std::function<std::optional<bool>()> windowVisible)
    : scheduler_(scheduler), wallNow_(std::move(wallNow)), windowVisible_(std::move(windowVisible)), now_(wallNow_()) {}

ToviClock::~ToviClock() {
    if (timer_) timer_();
}

void ToviClock::run(std::optional<double> every) {
    const StepRowLogic::ClockRun change = StepRowLogic::clockRun(interval_, every);
    if (!change.changed) return;
    interval_ = change.interval;
    if (timer_) std::exchange(timer_, nullptr)();
    now_.set(wallNow_());
    if (change.timer) schedule();
}

void ToviClock::schedule() {
    // The scheduler's timers fire once: each firing sets the next.
    timer_ = scheduler_.after(interval_, [this] {
        // The next timer is stored before tick, so a run call made from an observer of now finds a
        // live timer to cancel.
        timer_ = nullptr;
        schedule();
        tick();
    });
}

void ToviClock::tick() {
    const std::optional<bool> visible = windowVisible_();
    if (StepRowLogic::tickReadsTime(visible.has_value(), visible.value_or(false))) now_.set(wallNow_());
}

}  // namespace ToviUI
