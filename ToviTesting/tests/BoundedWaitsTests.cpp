#include "ToviTesting/BoundedWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace ToviTesting {
namespace {

// A condition checked again and again is checked at a pace, not in a spin:
// after the first few checks, at most once every kLongestPause.
TEST(Eventually, AWaitThatGoesOnPausesBetweenChecks) {
    int checks = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return ++checks == 30; }));
    // The pauses after checks 2 to 11 double from 1 µs to 512 µs; the 18 after checks 12 to 29 are whole.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 18 * kLongestPause);
}

// A manual clock as eventually() sees it, which keeps how it was waited on.
struct WatchedClock {
    double time = 0;
    std::size_t asleep = 0;
    struct Wait {
        std::size_t sleepers;
        double seconds;
    };
    std::vector<Wait> waits;

    [[nodiscard]] double now() const { return time; }
    [[nodiscard]] std::size_t sleeperCount() const { return asleep; }
    bool waitForSleepers(std::size_t count, double seconds) {
        waits.push_back({count, seconds});
        return false;
    }
};

TEST(Eventually, OnAManualClockItFollowsTheThreadsThatWaitOnIt) {
    WatchedClock clock;
    // A check that moves the clock on is followed by the next at once.
    int checks = 0;
    ASSERT_TRUE(eventually(clock, [&] {
        clock.time += 0.01;
        return ++checks == 50;
    }));
    EXPECT_TRUE(clock.waits.empty());

    // Any other check is followed by a pause that ends when one more thread
    // waits on the clock, and that grows to kLongestPause.
    clock.asleep = 2;
    checks = 0;
    ASSERT_TRUE(eventually(clock, [&] { return ++checks == 20; }));
    ASSERT_EQ(clock.waits.size(), 19u);
    const double longest = std::chrono::duration<double>(kLongestPause).count();
    for (const auto& wait : clock.waits) {
        EXPECT_EQ(wait.sleepers, 3u);
        EXPECT_GT(wait.seconds, 0);
        EXPECT_LE(wait.seconds, longest);
    }
    EXPECT_DOUBLE_EQ(clock.waits.back().seconds, longest);
}

}  // namespace
}  // namespace ToviTesting
