#pragma once
// A sleeper that moves a manual clock by the time slept, so work that
// sleeps runs on the test's own thread in virtual time.
#include <algorithm>
#include <functional>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"

namespace ToviTesting {

class SteppingSleeper : public ToviCore::Sleeper {
public:
    explicit SteppingSleeper(ToviCore::ManualClock& clock) : clock_(clock) {}
    bool sleep(double seconds, const ToviCore::CancelToken* token) override {
        if (token && token->isCancelled()) return false;
        clock_.advance(seconds);
        return true;
    }
    bool waitFor(std::function<bool()> condition, double deadline, const ToviCore::CancelToken*) override {
        if (condition()) return true;
        clock_.advance(std::max(0.0, deadline - clock_.now()));
        return condition();
    }
    void notify() override {}

private:
    ToviCore::ManualClock& clock_;
};

}  // namespace ToviTesting
