#pragma once
// A Timebase that moves only when the test advances it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ToviPlatform/System/Timebase.h"

namespace ToviSim::Render::Testing {

class StepTimebase : public ToviPlatform::Timebase {
public:
    [[nodiscard]] double now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool sleepUntil(double deadline, const std::function<bool()>& stop) override {
        std::unique_lock lock(mutex_);
        ++sleeps_;
        changed_.notify_all();
        for (;;) {
            // A wake while `stop` is asked (without the lock) is not missed.
            const std::uint64_t seen = changes_;
            if (stop) {
                lock.unlock();
                const bool stopped = stop();
                lock.lock();
                if (stopped) break;
            }
            if (now_ >= deadline) break;
            changed_.wait(lock, [&] { return changes_ != seen; });
        }
        return now_ >= deadline;
    }
    void wake() override {
        std::lock_guard lock(mutex_);
        ++changes_;
        changed_.notify_all();
    }
    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        now_ += seconds;
        ++changes_;
        changed_.notify_all();
    }
    // True once `count` sleeps in all have begun on this timebase (bounded by a real-time guard).
    bool waitForSleeps(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeps_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    double now_ = 100;
    int sleeps_ = 0;
    std::uint64_t changes_ = 0;  // wakes and advances so far
};

}  // namespace ToviSim::Render::Testing
