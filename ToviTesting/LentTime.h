#pragma once
// A clock and sleeper to lend to an object under test, on a ManualClock, that
// notices being used after the test took it back. takeBack() counts the calls
// still inside at that moment (a job still sleeping on it, or still returning);
// every call that starts afterwards counts as late. Destroy the object under
// test, then take the time back: both counts must be zero. Freeing the LentTime
// afterwards lets ASan catch a use later still.
#include <atomic>
#include <cstddef>
#include <functional>

#include "ToviCore/Runtime/Clock.h"

namespace ToviTesting {

class LentTime : public ToviCore::Clock, public ToviCore::Sleeper, public ToviPlatform::Timebase {
public:
    LentTime() = default;
    LentTime(const LentTime&) = delete;
    LentTime& operator=(const LentTime&) = delete;

    // Moves the time and counts the waiters (not counted as uses).
    ToviCore::ManualClock manual;

    [[nodiscard]] double now() const override {
        Use use(*this);
        return manual.now();
    }
    bool sleep(double seconds, const ToviCore::CancelToken* token = nullptr) override {
        Use use(*this);
        return manual.sleep(seconds, token);
    }
    bool waitFor(std::function<bool()> condition, double deadline,
                 const ToviCore::CancelToken* token = nullptr) override {
        Use use(*this);
        return manual.waitFor(std::move(condition), deadline, token);
    }
    void notify() override {
        Use use(*this);
        manual.notify();
    }
    bool sleepUntil(double deadline, const std::function<bool()>& stop = {}) override {
        Use use(*this);
        return manual.sleepUntil(deadline, stop);
    }
    void wake() override {
        Use use(*this);
        manual.wake();
    }

    // From now on every use is late; the calls inside right now.
    [[nodiscard]] std::size_t takeBack() {
        takenBack_ = true;
        return inside_.load();
    }
    [[nodiscard]] std::size_t lateUses() const { return late_.load(); }
    // Calls made so far, to check that the phase under test did use the time.
    [[nodiscard]] std::size_t uses() const { return uses_.load(); }

private:
    struct Use {
        explicit Use(const LentTime& t) : time(t) {
            ++time.inside_;
            ++time.uses_;
            if (time.takenBack_) ++time.late_;
        }
        ~Use() { --time.inside_; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        const LentTime& time;
    };

    mutable std::atomic<std::size_t> inside_{0};
    mutable std::atomic<std::size_t> uses_{0};
    mutable std::atomic<std::size_t> late_{0};
    std::atomic<bool> takenBack_{false};
};

}  // namespace ToviTesting
