#pragma once
// The task's waits: a sleep that ends early when the task is cancelled, and
// a race of one blocking operation against the task and a time-out. Both
// wait on the injected sleeper, so tests run them on ManualClock.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"

namespace ToviAgent::Waits {

// True when the full time passed (at once for 0 ms or less); false at once
// when the token is already cancelled, and as soon as it is cancelled.
[[nodiscard]] bool sleep(double ms, const ToviCore::CancelToken* cancel, ToviCore::Sleeper& sleeper);

// A blocking operation running on a thread of its own, to its end.
template <class T>
class Running {
public:
    // The value, once the operation gave one (an operation that throws gives none).
    [[nodiscard]] bool finished() const {
        std::lock_guard guard(lock_);
        return finished_;
    }
    [[nodiscard]] std::optional<T> value() const {
        std::lock_guard guard(lock_);
        return value_;
    }

    static std::shared_ptr<Running> start(std::function<T()> operation, ToviCore::Sleeper& sleeper) {
        auto running = std::make_shared<Running>();
        // The sleeper outlives every operation started on it: the app's lives as long as the process, a
        // test's as long as the test.
        std::thread([running, operation = std::move(operation), &sleeper] {
            std::optional<T> value;
            try {
                value = operation();
            } catch (...) {
                // A failed operation gives no value; its waiter ends with the fallback.
            }
            {
                std::lock_guard guard(running->lock_);
                running->value_ = std::move(value);
                running->finished_ = true;
            }
            sleeper.notify();
        }).detach();
        return running;
    }

private:
    mutable std::mutex lock_;
    bool finished_ = false;
    std::optional<T> value_;
};

// The running operation's value when it finishes first; else the fallback,
// when it failed, when the time-out passes (none: no time limit) or when
// the token is cancelled.
template <class T>
[[nodiscard]] T await(const Running<T>& running, const ToviCore::CancelToken* cancel, std::optional<double> timeoutMS,
                      T fallback, const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper) {
    // Without a time-out the wait is bounded only by the token: a deadline decades away.
    const double deadline = clock.now() + (timeoutMS ? std::max(*timeoutMS, 0.0) / 1000 : 1e9);
    if (!sleeper.waitFor([&running] { return running.finished(); }, deadline, cancel) && !running.finished())
        return fallback;
    auto value = running.value();
    return value ? std::move(*value) : std::move(fallback);
}

// The operation's value when it finishes first; else the fallback, when the
// time-out passes or the token is cancelled (at once, without starting the
// operation, when it already is). A late value is dropped.
template <class T>
[[nodiscard]] T first(const ToviCore::CancelToken* cancel, std::optional<double> timeoutMS, T fallback,
                      std::function<T()> operation, const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper) {
    if (cancel && cancel->isCancelled()) return fallback;
    auto running = Running<T>::start(std::move(operation), sleeper);
    return await(*running, cancel, timeoutMS, std::move(fallback), clock, sleeper);
}

}  // namespace ToviAgent::Waits
