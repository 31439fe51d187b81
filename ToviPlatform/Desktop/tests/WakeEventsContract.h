#pragma once
// The behaviour every WakeEvents back-end must show, as one parameterised
// suite (instantiate it as NetworkPathContract.h shows). A real sleep cannot
// happen in a test: each harness makes the machine seem to have slept its
// own way (the simulation says so; the Linux back-end is handed clocks
// whose gap the harness widens).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/WakeEvents.h"
#include "ToviPlatform/Desktop/tests/WatchRecorder.h"

namespace ToviPlatform::Contract {

class WakeEventsHarness {
public:
    virtual ~WakeEventsHarness() = default;
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<WakeEvents> wakeEvents() = 0;
    // The machine sleeps `seconds` and wakes; returns once the back-end has
    // noticed (its deliveries are posted).
    virtual void sleepAndWake(double seconds) = 0;
};

using WakeEventsHarnessFactory = std::function<std::unique_ptr<WakeEventsHarness>()>;

class WakeEventsContract : public ::testing::TestWithParam<WakeEventsHarnessFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        if (auto why = harness->missing()) GTEST_SKIP() << "no wake events here: " << *why;
        wakes = harness->wakeEvents();
    }

    std::unique_ptr<WakeEventsHarness> harness;
    std::shared_ptr<WakeEvents> wakes;
};

TEST_P(WakeEventsContract, EveryWatcherHearsEachWakeWithTheTimeSlept) {
    WatchRecorder<WakeEvent> one;
    WatchRecorder<WakeEvent> two;
    auto first = wakes->watch(one.runLoop(), one.handler());
    auto second = wakes->watch(two.runLoop(), two.handler());
    harness->sleepAndWake(600);
    harness->sleepAndWake(7200);
    ASSERT_TRUE(one.waitFor(2));
    ASSERT_TRUE(two.waitFor(2));
    for (auto* recorder : {&one, &two}) {
        const auto got = recorder->values();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_NEAR(got[0].slept, 600, 0.01);
        EXPECT_NEAR(got[1].slept, 7200, 0.01);
        EXPECT_LE(got[0].at, got[1].at);
    }
}

TEST_P(WakeEventsContract, AWatchHearsOnlyTheWakesAfterIt) {
    harness->sleepAndWake(60);
    WatchRecorder<WakeEvent> recorder;
    auto watch = wakes->watch(recorder.runLoop(), recorder.handler());
    harness->sleepAndWake(90);
    ASSERT_TRUE(recorder.waitFor(1));
    const auto got = recorder.values();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].slept, 90, 0.01);
}

TEST_P(WakeEventsContract, ACancelledWatchRunsNothingNotEvenWhatWasPosted) {
    HeldRunLoop held;
    int calls = 0;
    auto watch = wakes->watch(held.runLoop(), [&](const WakeEvent&) { ++calls; });
    harness->sleepAndWake(60);
    watch->cancel();
    harness->sleepAndWake(60);
    EXPECT_EQ(held.runAll(), 1u) << "the first wake was posted, the second was not";
    EXPECT_EQ(calls, 0);
}

TEST_P(WakeEventsContract, AHandlerMayCancelItsOwnWatch) {
    WatchRecorder<WakeEvent> recorder;
    std::shared_ptr<Watch> watch;
    std::mutex lock;
    recorder.alsoRun([&](const WakeEvent&) {
        std::lock_guard<std::mutex> guard(lock);
        watch->cancel();
    });
    {
        std::lock_guard<std::mutex> guard(lock);
        watch = wakes->watch(recorder.runLoop(), recorder.handler());
    }
    WatchRecorder<WakeEvent> fence;
    auto other = wakes->watch(fence.runLoop(), fence.handler());
    harness->sleepAndWake(60);
    harness->sleepAndWake(60);
    ASSERT_TRUE(fence.waitFor(2));
    EXPECT_EQ(recorder.values().size(), 1u);
}

TEST_P(WakeEventsContract, AWatchMayOutliveItsBackEnd) {
    WatchRecorder<WakeEvent> recorder;
    auto watch = wakes->watch(recorder.runLoop(), recorder.handler());
    wakes.reset();
    harness.reset();
    watch->cancel();
    EXPECT_TRUE(watch->isCancelled());
}

}  // namespace ToviPlatform::Contract
