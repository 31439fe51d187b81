#include <gtest/gtest.h>

#include <optional>

#include "ToviUI/State/UIScheduler.h"
#include "ToviUI/ViewLogic/ToviClock.h"

using namespace ToviUI;
using ToviPlatform::Date;

namespace {

// A clock over virtual time: the wall clock follows the scheduler.
struct ToviClockTicks : ::testing::Test {
    ManualUIScheduler scheduler;
    double wallOffset = 1781697600;     // the wall date at scheduler time 0
    std::optional<bool> windowVisible;  // no window at first
    int changes = 0;

    Date wall() const { return Date{wallOffset + scheduler.now()}; }
    std::unique_ptr<ToviClock> make() {
        auto clock = std::make_unique<ToviClock>(
            scheduler, [this] { return wall(); }, [this] { return windowVisible; });
        observation = clock->now().observe([this] { ++changes; });
        return clock;
    }
    Observation observation;
};

}  // namespace

TEST_F(ToviClockTicks, StoppedClockIgnoresNoneAndZero) {
    auto clock = make();
    const Date start = clock->now().get();
    scheduler.advance(5);
    clock->run(std::nullopt);
    clock->run(0.0);
    EXPECT_EQ(clock->now().get(), start);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(clock->ticking());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ToviClockTicks, SameIntervalTwiceIsOneTimerAndOneRead) {
    auto clock = make();
    scheduler.advance(2);
    clock->run(1.0);
    EXPECT_EQ(clock->now().get(), wall());
    EXPECT_EQ(changes, 1);
    scheduler.advance(0.5);
    clock->run(1.0);  // in force already: not even `now` is read
    EXPECT_EQ(clock->now().get(), Date{wallOffset + 2});
    EXPECT_EQ(scheduler.pendingCount(), 1u);

    scheduler.advance(0.5);  // the first tick, 1 s after the call
    EXPECT_EQ(clock->now().get(), Date{wallOffset + 3});
    scheduler.advance(3);
    EXPECT_EQ(clock->now().get(), Date{wallOffset + 6});
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST_F(ToviClockTicks, NewIntervalReplacesTheTimerAndReadsAtOnce) {
    auto clock = make();
    clock->run(1.0);
    scheduler.advance(0.25);
    clock->run(0.1);
    EXPECT_EQ(clock->now().get(), wall());
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    EXPECT_DOUBLE_EQ(scheduler.nextDue(), 0.35);
    EXPECT_DOUBLE_EQ(clock->interval(), 0.1);

    clock->run(std::nullopt);  // stops, reading the time once more
    EXPECT_FALSE(clock->ticking());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    const Date stopped = clock->now().get();
    scheduler.advance(10);
    EXPECT_EQ(clock->now().get(), stopped);
}

TEST_F(ToviClockTicks, HiddenWindowHoldsTheTime) {
    auto clock = make();
    windowVisible = false;  // minimised, hidden or covered
    clock->run(1.0);
    const Date held = clock->now().get();
    scheduler.advance(3);
    EXPECT_EQ(clock->now().get(), held);
    windowVisible = true;  // part of it shows: the next firing moves it
    EXPECT_EQ(clock->now().get(), held);
    scheduler.advance(1);
    EXPECT_EQ(clock->now().get(), wall());
    windowVisible = std::nullopt;  // closed: ticks again
    scheduler.advance(1);
    EXPECT_EQ(clock->now().get(), wall());
}

TEST_F(ToviClockTicks, UnchangedTimeDoesNotAnnounceAndTheEndStopsTheTimer) {
    auto clock = make();
    clock->run(1.0);
    const int afterRun = changes;
    wallOffset -= 1;  // the wall clock stands still against the ticks
    scheduler.advance(1);
    EXPECT_EQ(changes, afterRun);
    clock.reset();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(5);  // nothing left to fire
}
