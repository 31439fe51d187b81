#pragma once
// The waits of the actuator. Every wait ends as soon as the action's token
// is cancelled and reports that as false, never by throwing; time is the
// injected clock and sleeper, so tests run every wait on virtual time. A
// wait that must resume exactly once (a completion, a child process) is a
// ToviCore::OneShot waited for with the token; the sleeper removes its
// handler from the token after every wake, so a long-lived token keeps
// nothing of the waits it ended.
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/OneShot.h"

namespace ToviAct {

// The clock the actuator measures on and the sleeper paired with it.
struct ActClock {
    const ToviCore::Clock& clock;
    ToviCore::Sleeper& sleeper;

    [[nodiscard]] double nowMS() const { return clock.now() * 1000; }
};

// True when the whole time passed and the token was never cancelled; false
// at once for a cancelled token. Zero or less (or not a number) only yields
// the processor once.
bool cancellableSleep(double ms, const ToviCore::CancelToken& cancel, ToviCore::Sleeper& sleeper);

// True as soon as `condition` holds (tested first, so it wins over a
// cancelled token); false when `timeoutMS` has passed (a time-out of 0 tests
// once) or the token is cancelled. Sleeps `everyMS` between tests.
bool poll(double timeoutMS, double everyMS, const ToviCore::CancelToken& cancel, const ActClock& time,
          const std::function<bool()>& condition);

// Waits until `task` has finished or the token is cancelled, whichever
// comes first; true when the task finished.
bool waitFor(const ToviCore::OneShotSignal& task, const ToviCore::CancelToken& cancel, ToviCore::Sleeper& sleeper);

// A value behind a lock: put in and read out whole.
template <class T>
class ValueSlot {
public:
    [[nodiscard]] std::optional<T> get() const {
        std::lock_guard<std::mutex> guard(lock_);
        return stored_;
    }
    void set(std::optional<T> value) {
        std::lock_guard<std::mutex> guard(lock_);
        stored_ = std::move(value);
    }

private:
    mutable std::mutex lock_;
    std::optional<T> stored_;
};

}  // namespace ToviAct
