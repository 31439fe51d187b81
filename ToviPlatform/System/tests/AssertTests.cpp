/*
 * Runs TOVI_ASSERT through a small halving function: even input passes, and odd input must end the
 * process, naming file, line and condition.
 */
#include "ToviPlatform/System/Assert.h"

#include <gtest/gtest.h>

namespace {

int checkedHalf(int even) {
    TOVI_ASSERT(even % 2 == 0);
    return even / 2;
}

TEST(Assert, HoldingInvariantPasses) { EXPECT_EQ(checkedHalf(8), 4); }

#ifndef NDEBUG
TEST(AssertDeathTest, BrokenInvariantStopsWithItsPlace) {
    EXPECT_DEATH(static_cast<void>(checkedHalf(3)), "AssertTests.cpp:[0-9]+: invariant broken: even % 2 == 0");
}
#endif

}  // namespace
