/*
 * Builds the actuator's waits on the injected sleeper; poll sleeps through cancellableSleep, which
 * checks the token before and after.
 */
#include "ToviAct/Core/Waits.h"

#include <limits>
#include <thread>

namespace ToviAct {

bool cancellableSleep(double ms, const ToviCore::CancelToken& cancel, ToviCore::Sleeper& sleeper) {
    if (cancel.isCancelled()) return false;
    if (!(ms > 0)) {
        std::this_thread::yield();
        return !cancel.isCancelled();
    }
    const bool slept = sleeper.sleep(ms / 1000, &cancel);
    return slept && !cancel.isCancelled();
}

bool poll(double timeoutMS, double everyMS, const ToviCore::CancelToken& cancel, const ActClock& time,
          const std::function<bool()>& condition) {
    const double start = time.nowMS();
    while (true) {
        // Tested again after each completed sleep, before the time is checked: on exact sleeps,
        // 100 ms with 40 ms steps tests at 0, 40, 80 and 120.
        if (condition()) return true;
        if (cancel.isCancelled()) return false;
        const double elapsed = time.nowMS() - start;
        // A time-out that is not a number counts as 0.
        if (!(elapsed < timeoutMS)) return false;
        if (!cancellableSleep(everyMS, cancel, time.sleeper)) return false;
    }
}

bool waitFor(const ToviCore::OneShotSignal& task, const ToviCore::CancelToken& cancel, ToviCore::Sleeper& sleeper) {
    // The wait has no time limit of its own, so the token is what ends it early.
    return task.waitFor(sleeper, std::numeric_limits<double>::infinity(), &cancel).has_value();
}

}  // namespace ToviAct
