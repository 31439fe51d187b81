#pragma once
// A one-shot promise: the first resolve wins, later ones are ignored, and
// every waiter gets the winning value.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"

namespace ToviCore {

template <class T>
class OneShot {
public:
    OneShot() = default;
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    static std::shared_ptr<OneShot> make() { return std::make_shared<OneShot>(); }

    // True for the call that resolved it.
    bool resolve(T value) {
        std::lock_guard<std::mutex> guard(lock_);
        if (value_) return false;
        value_.emplace(std::move(value));
        cv_.notify_all();
        // Under the lock: a bounded waiter removes itself under this lock
        // before it returns, so every sleeper here is still alive.
        for (Sleeper* s : sleepers_) s->notify();
        return true;
    }

    [[nodiscard]] bool isResolved() const {
        std::lock_guard<std::mutex> guard(lock_);
        return value_.has_value();
    }

    [[nodiscard]] std::optional<T> peek() const {
        std::lock_guard<std::mutex> guard(lock_);
        return value_;
    }

    // Blocks until resolved.
    T wait() const {
        std::unique_lock<std::mutex> guard(lock_);
        cv_.wait(guard, [&] { return value_.has_value(); });
        return *value_;
    }

    // The value, or none when `deadline` (on the sleeper's clock) passes or
    // `token` is cancelled first.
    std::optional<T> waitFor(Sleeper& sleeper, double deadline, const CancelToken* token = nullptr) const {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (value_) return value_;
            sleepers_.insert(&sleeper);
        }
        sleeper.waitFor([this] { return isResolved(); }, deadline, token);
        std::lock_guard<std::mutex> guard(lock_);
        sleepers_.erase(sleepers_.find(&sleeper));
        return value_;
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable cv_;
    mutable std::multiset<Sleeper*> sleepers_;
    std::optional<T> value_;
};

// A one-shot without a value.
using OneShotSignal = OneShot<std::monostate>;

}  // namespace ToviCore
