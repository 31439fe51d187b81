#include <gtest/gtest.h>

#include <atomic>

#include "ToviAX/Dock/DockList.h"
#include "ToviCore/Runtime/Clock.h"

using namespace ToviAX;

namespace {

using Names = std::vector<std::string>;

struct CountingReaders {
    std::atomic<int> keptReads{0};
    std::atomic<int> runningReads{0};
    std::vector<DockApp> kept{{"Safari", "com.apple.Safari", std::nullopt},
                              {"Lanternfly", "com.lanternfly.app", std::nullopt},
                              {"Notes", std::nullopt, "/Applications/Notes.app"}};
    std::vector<DockApp> running{{"Terminal", "com.apple.Terminal", "/Applications/Terminal.app"},
                                 {"tovi", std::nullopt, std::nullopt}};

    DockList list(const ToviCore::Clock* clock = nullptr) {
        return DockList(
            [this] {
                ++keptReads;
                return kept;
            },
            [this](std::int32_t) {
                ++runningReads;
                return running;
            },
            clock);
    }
};

}  // namespace

TEST(DockListCache, KeptForThirtySecondsRunningForOne) {
    CountingReaders readers;
    auto list = readers.list();
    (void)list.entries(100.0, 1);
    (void)list.entries(100.5, 1);
    EXPECT_EQ(readers.keptReads, 1);
    EXPECT_EQ(readers.runningReads, 1);
    (void)list.entries(101.0, 1);
    EXPECT_EQ(readers.keptReads, 1);
    EXPECT_EQ(readers.runningReads, 2);
    (void)list.entries(129.9, 1);
    EXPECT_EQ(readers.keptReads, 1);
    (void)list.entries(130.0, 1);
    EXPECT_EQ(readers.keptReads, 2);
    // A time before the stored one counts as stale.
    (void)list.entries(120.0, 1);
    EXPECT_EQ(readers.keptReads, 3);
    EXPECT_EQ(readers.runningReads, 4);  // 130.0 still had the 129.9 list
}

TEST(DockListCache, WithoutATimeTheUptimeClockCounts) {
    CountingReaders readers;
    ToviCore::ManualClock clock(50);
    auto list = readers.list(&clock);
    (void)list.entries(std::nullopt, 1);
    clock.advance(0.9);
    (void)list.entries(std::nullopt, 1);
    EXPECT_EQ(readers.runningReads, 1);
    clock.advance(0.1);
    (void)list.entries(std::nullopt, 1);
    EXPECT_EQ(readers.runningReads, 2);
    EXPECT_EQ(readers.keptReads, 1);
}

TEST(DockListCache, WithoutAClockTheDesktopsClockCountsAndTheCachesEndWithIt) {
    CountingReaders readers;
    auto list = readers.list();
    auto clock = std::make_shared<ToviCore::ManualClock>(50);
    {
        ToviPlatform::ScopedDesktop scoped(std::make_shared<const ToviPlatform::Desktop>(
            ToviPlatform::Desktop{.backendName = "first", .timebase = clock}));
        (void)list.entries(std::nullopt, 1);
        clock->advance(29.9);
        (void)list.entries(std::nullopt, 1);
        EXPECT_EQ(readers.keptReads, 1);
        clock->advance(0.1);
        (void)list.entries(std::nullopt, 1);
        EXPECT_EQ(readers.keptReads, 2);
    }
    // Another desktop's Dock is read afresh, whatever the time says.
    ToviPlatform::ScopedDesktop scoped(std::make_shared<const ToviPlatform::Desktop>(
        ToviPlatform::Desktop{.backendName = "second", .timebase = clock}));
    (void)list.entries(std::nullopt, 1);
    EXPECT_EQ(readers.keptReads, 3);
    EXPECT_EQ(readers.runningReads, 3);
}
