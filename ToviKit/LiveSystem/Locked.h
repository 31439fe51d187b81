#pragma once
#include <memory>
#include <mutex>
#include <utility>

namespace ToviKit {

// A shared object read and replaced under its own lock, used after the lock
// is released.
template <class T>
class Locked {
public:
    explicit Locked(T value = {}) : value_(std::move(value)) {}
    [[nodiscard]] T get() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    void set(T value) {
        std::lock_guard guard(lock_);
        value_ = std::move(value);
    }
    // Applies `change` under the lock and returns what it returns.
    template <class F>
    auto modify(F&& change) {
        std::lock_guard guard(lock_);
        return change(value_);
    }

private:
    mutable std::mutex lock_;
    T value_;
};

// A shared pointer to what outlives everything it is lent to (the main
// thread, the process's clocks); it owns nothing.
template <class T>
[[nodiscard]] std::shared_ptr<T> lent(T& object) {
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

}  // namespace ToviKit
