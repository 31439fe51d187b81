#pragma once
// Virtual time for work done on one thread: a sleep moves the clock to its
// end at once, so a simulated application that answers after a delay costs
// exactly that much of the clock, and nothing has to drive the clock along.
// Not for scenes with effects pending on a timer thread: its sleeps would
// move the clock too.
#include <atomic>
#include <functional>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviTesting {

class JumpClock : public ToviPlatform::Timebase, public ToviCore::Clock {
public:
    explicit JumpClock(double start = 1) : time_(start) {}
    [[nodiscard]] double now() const override { return time_.load(); }
    bool sleepUntil(double deadline, const std::function<bool()>& stop) override {
        if (stop && stop()) return false;
        double current = time_.load();
        while (deadline > current && !time_.compare_exchange_weak(current, deadline)) {}
        return true;
    }
    void wake() override {}

private:
    std::atomic<double> time_;
};

}  // namespace ToviTesting
