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

// A blocking operation running on a thread of its own, to its end. The
// operation's token is cancelled when the Running goes, which then waits for
// the operation to return: whoever holds it keeps alive what the operation
// reads, the sleeper among them.
template <class T>
class Running {
public:
    using Operation = std::function<T(const ToviCore::CancelToken&)>;

    Running() = default;
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running() {
        stop_->cancel("over");
        if (thread_.joinable()) thread_.join();
    }

    // The value, once the operation gave one (an operation that throws gives none).
    [[nodiscard]] bool finished() const {
        std::lock_guard guard(lock_);
        return finished_;
    }
    [[nodiscard]] std::optional<T> value() const {
        std::lock_guard guard(lock_);
        return value_;
    }

    static std::shared_ptr<Running> start(Operation operation, ToviCore::Sleeper& sleeper) {
        auto running = std::make_shared<Running>();
        // The thread reads the Running through a plain pointer: the destructor joins it first.
        running->thread_ = std::thread([self = running.get(), operation = std::move(operation), &sleeper] {
            std::optional<T> value;
            try {
                value = operation(*self->stop_);
            } catch (...) {
                // A failed operation gives no value; its waiter ends with the fallback.
            }
            {
                std::lock_guard guard(self->lock_);
                self->value_ = std::move(value);
                self->finished_ = true;
            }
            sleeper.notify();
        });
        return running;
    }

private:
    mutable std::mutex lock_;
    bool finished_ = false;
    std::optional<T> value_;
    std::shared_ptr<ToviCore::CancelToken> stop_ = ToviCore::CancelToken::make();
    std::thread thread_;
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
// operation, when it already is). On the way out the operation's own token
// is cancelled and its end awaited; a late value is dropped.
template <class T>
[[nodiscard]] T first(const ToviCore::CancelToken* cancel, std::optional<double> timeoutMS, T fallback,
                      typename Running<T>::Operation operation, const ToviCore::Clock& clock,
                      ToviCore::Sleeper& sleeper) {
    if (cancel && cancel->isCancelled()) return fallback;
    auto running = Running<T>::start(std::move(operation), sleeper);
    return await(*running, cancel, timeoutMS, std::move(fallback), clock, sleeper);
}

}  // namespace ToviAgent::Waits
