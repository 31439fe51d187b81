#pragma once
// A sleeper on a manual clock that looks at a waiter's condition only when
// notified, cancelled or at its deadline, never on a timer: work that
// changes what a thread waits for without notify() leaves it asleep, so a
// test sees the fault. It counts the waits that asked for a timer's looks
// (waitFor), which a thread that idles on notify alone never makes.
#include <atomic>
#include <cstdint>
#include <functional>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"

namespace ToviTesting {

class NotifiedSleeper : public ToviCore::Sleeper {
public:
    explicit NotifiedSleeper(ToviCore::ManualClock& clock) : clock_(clock) {}
    bool sleep(double seconds, const ToviCore::CancelToken* token = nullptr) override {
        return clock_.sleep(seconds, token);
    }
    bool waitFor(std::function<bool()> condition, double deadline,
                 const ToviCore::CancelToken* token = nullptr) override {
        ++timedWaits_;
        return waitForNotified(std::move(condition), deadline, token);
    }
    bool waitForNotified(std::function<bool()> condition, double deadline,
                         const ToviCore::CancelToken* token = nullptr) override {
        for (;;) {
            const std::uint64_t seen = notifies_.load();
            if (condition()) return true;
            if (token && token->isCancelled()) return false;
            // The deadline or a cancellation: one last look.
            if (!clock_.waitFor([&] { return notifies_.load() != seen; }, deadline, token)) return condition();
        }
    }
    void notify() override {
        ++notifies_;
        clock_.notify();
    }
    // The waitFor calls made so far.
    [[nodiscard]] int timedWaits() const { return timedWaits_.load(); }

private:
    ToviCore::ManualClock& clock_;
    std::atomic<std::uint64_t> notifies_{0};
    std::atomic<int> timedWaits_{0};
};

}  // namespace ToviTesting
