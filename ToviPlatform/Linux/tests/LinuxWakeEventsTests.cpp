/*
 * Tests sleep detection on clocks moved by hand, so no machine has to sleep. SleepGap gets pairs
 * of readings, the monotonic one first, and tells a sleep when the boot clock has drawn further
 * ahead since the last look than its threshold allows. LinuxWakeEvents reads the same clocks, on
 * lookNow or on its own timer, and hands the event to a watch's handler. The tests therefore set
 * the watch first, then move the clocks, then look.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "ToviPlatform/Desktop/tests/WakeEventsContract.h"
#include "ToviPlatform/Linux/LinuxWakeEvents.h"

namespace ToviPlatform::Linux {
namespace {

using Contract::WatchRecorder;

// Clocks the test moves: a sleep widens the gap between them.
struct FakeClocks {
    // Held for each read and move, as the reader may look while the test moves the clocks.
    std::mutex lock;
    double monotonic = 1000;
    double boottime = 1000;

    SleepClocks clocks() {
        // These callbacks keep a pointer to this object, so it must stay in place and outlive
        // whatever holds them.
        return {.monotonic = [this] { return read(monotonic); },
                .boottime = [this] { return read(boottime); },
                .now = [this] { return read(monotonic); }};
    }
    void run(double seconds) {
        std::lock_guard<std::mutex> guard(lock);
        monotonic += seconds;
        boottime += seconds;
    }
    void sleep(double seconds) {
        std::lock_guard<std::mutex> guard(lock);
        boottime += seconds;
    }
    // Takes a reference so that the value is read under the lock; by value, the caller would copy
    // it before the lock is taken.
    double read(const double& clock) {
        std::lock_guard<std::mutex> guard(lock);
        return clock;
    }
};

// A real sleep cannot happen in a test: the clocks are the harness's, and
// it makes the reader look once they show the sleep.
class FakeClocksHarness : public Contract::WakeEventsHarness {
public:
    FakeClocksHarness()
        : wakes(std::make_shared<LinuxWakeEvents>(LinuxWakeEvents::Options{.clocks = clocks.clocks()})) {}
    std::shared_ptr<WakeEvents> wakeEvents() override { return wakes; }
    void sleepAndWake(double seconds) override {
        // Time awake moves both clocks alike and leaves the gap as it was, so the sleep told must
        // be `seconds`, not 30 more.
        clocks.run(30);
        clocks.sleep(seconds);
        wakes->lookNow();
    }

    // Declared before `wakes` because the constructor calls clocks() while initialising it.
    FakeClocks clocks;
    std::shared_ptr<LinuxWakeEvents> wakes;  // after the clocks: gone first
};

std::unique_ptr<Contract::WakeEventsHarness> makeFakeClocks() { return std::make_unique<FakeClocksHarness>(); }

TEST(SleepGap, AGrowthBeyondTheThresholdIsASleep) {
    struct Case {
        const char* name;
        double ran;
        double slept;
        std::optional<double> told;
    };
    const std::vector<Case> cases{
        {"awake", 10, 0, std::nullopt}, {"jitter", 10, 0.004, std::nullopt}, {"at the threshold", 10, 2, std::nullopt},
        {"past it", 10, 2.5, 2.5},      {"a night", 0, 8 * 3600, 8 * 3600},
    };
    for (const auto& c : cases) {
        // The 150 seconds between the first two readings are the starting gap, not a sleep. For
        // "past it" the second look reads 110 and 262.5: a gap of 152.5, grown by 2.5, which is
        // over 2. Growth of exactly 2 tells nothing.
        SleepGap gap(2);
        EXPECT_EQ(gap.look(100, 250), std::nullopt) << "the first look only takes the gap";
        const auto told = gap.look(100 + c.ran, 250 + c.ran + c.slept);
        ASSERT_EQ(told.has_value(), c.told.has_value()) << c.name;
        if (told) {
            EXPECT_NEAR(*told, *c.told, 1e-6) << c.name;
        }
    }
}

TEST(SleepGap, EachSleepIsToldOnceAndAShrinkingGapIsNone) {
    SleepGap gap(2);
    (void)gap.look(0, 0);
    // The gap goes from 0 to 60 here, stays 60 at the next look, then falls to 20 and stays there,
    // so one sleep is told.
    EXPECT_EQ(gap.look(10, 70), std::optional<double>(60));
    EXPECT_EQ(gap.look(20, 80), std::nullopt);
    EXPECT_EQ(gap.look(30, 50), std::nullopt);  // the gap fell back (a clock read out of step)
    EXPECT_EQ(gap.look(40, 60), std::nullopt);
}

TEST(LinuxWakeEvents, AGapBelowTheThresholdIsNoWake) {
    FakeClocks clocks;
    LinuxWakeEvents wakes({.clocks = clocks.clocks(), .threshold = 5});
    WatchRecorder<WakeEvent> recorder;
    auto watch = wakes.watch(recorder.runLoop(), recorder.handler());
    // Four seconds stay under the threshold of 5, and the look after them takes them into the gap.
    // The next sleep is therefore told as 6, not 10.
    clocks.sleep(4);
    wakes.lookNow();
    clocks.sleep(6);
    wakes.lookNow();
    ASSERT_TRUE(recorder.waitFor(1));
    const auto got = recorder.values();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].slept, 6, 1e-9);
    // `now` reads the monotonic clock, which sleep() does not move, so the time is still the
    // starting 1000.
    EXPECT_EQ(got[0].at, 1000);
}

TEST(LinuxWakeEvents, OnTheSystemClocksAWakingMachineIsNoSleep) {
    LinuxWakeEvents wakes;
    WatchRecorder<WakeEvent> recorder;
    auto watch = wakes.watch(recorder.runLoop(), recorder.handler());
    wakes.lookNow();
    wakes.lookNow();
    EXPECT_TRUE(recorder.values().empty());
}

TEST(LinuxWakeEvents, TheTimerLooksByItself) {
    // A period of a millisecond on the fake clocks: the reader looks on its own.
    FakeClocks clocks;
    LinuxWakeEvents wakes({.clocks = clocks.clocks(), .lookEvery = 0.001});
    WatchRecorder<WakeEvent> recorder;
    auto watch = wakes.watch(recorder.runLoop(), recorder.handler());
    // No lookNow follows: the event can come only from the reader's own timer.
    clocks.sleep(60);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_NEAR(recorder.values()[0].slept, 60, 1e-9);
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Linux, WakeEventsContract,
                         ::testing::Values(WakeEventsHarnessFactory(ToviPlatform::Linux::makeFakeClocks)));
}  // namespace ToviPlatform::Contract
