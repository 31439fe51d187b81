/*
 * Keeps a clock that moves only when told to, and a list of timers measured against it. `after`
 * stores a timer at an absolute due time, and `advance` takes the earliest ones out one by one,
 * setting the clock to each due time before running its action.
 */
#include "ToviUI/State/UIScheduler.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ToviUI {

struct ManualUIScheduler::State {
    struct Timer {
        double due;
        std::uint64_t order;
        std::function<void()> action;
    };
    double now = 0;
    std::uint64_t nextOrder = 1;
    std::vector<Timer> timers;

    [[nodiscard]] std::vector<Timer>::iterator nextTimer() {
        return std::ranges::min_element(timers, [](const Timer& a, const Timer& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
    }
};

ManualUIScheduler::ManualUIScheduler() : state_(std::make_shared<State>()) {}
ManualUIScheduler::~ManualUIScheduler() = default;

CancelTimer ManualUIScheduler::after(double seconds, std::function<void()> action) {
    const std::uint64_t order = state_->nextOrder++;
    state_->timers.push_back({state_->now + std::max(seconds, 0.0), order, std::move(action)});
    // The closure holds the state weakly, so it may outlive the scheduler. It finds its timer by
    // order number because positions in the vector shift.
    return [weak = std::weak_ptr<State>(state_), order] {
        if (auto state = weak.lock())
            std::erase_if(state->timers, [order](const State::Timer& timer) { return timer.order == order; });
    };
}

double ManualUIScheduler::now() const { return state_->now; }

void ManualUIScheduler::advance(double seconds) {
    const double end = state_->now + std::max(seconds, 0.0);
    while (!state_->timers.empty()) {
        auto next = state_->nextTimer();
        // A timer due exactly at the end still runs.
        if (next->due > end) break;
        state_->now = std::max(state_->now, next->due);
        // The action is moved out and its timer erased before the call, since the action may
        // itself add or cancel timers and so invalidate the iterator.
        auto action = std::move(next->action);
        state_->timers.erase(next);
        action();
    }
    state_->now = end;
}

std::size_t ManualUIScheduler::pendingCount() const { return state_->timers.size(); }

double ManualUIScheduler::nextDue() const { return state_->timers.empty() ? -1 : state_->nextTimer()->due; }

}  // namespace ToviUI
