/*
 * Checks the bar's pure rules through a table of visibility inputs and through direct calls, then
 * checks how its observable state notifies. Each table row goes through one parameterized test
 * that compares shouldShow with the row's answer. The later tests pass times in as plain numbers,
 * so no clock is involved.
 */
#include <gtest/gtest.h>

#include "ToviUI/Overlay/BarRule.h"

namespace ToviUI {
namespace {

struct ShowCase {
    const char* what;
    BarVisibility in;
    bool shows;
};

// GoogleTest finds this by the argument's type when it prints a parameter, so it must stay in the
// same namespace as ShowCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.what; }

class ShouldShow : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShouldShow, FollowsTheRuleInItsOrder) { EXPECT_EQ(ToviBarRule::shouldShow(GetParam().in), GetParam().shows); }

// Rows that set two flags pin which one wins. Summoned beats both the key main window and stepping
// aside. The key main window beats a confirmation, a confirmation beats stepping aside, and
// stepping aside beats a message. Fields left out of a row keep their defaults.
INSTANTIATE_TEST_SUITE_P(
    Table, ShouldShow,
    ::testing::Values(
        ShowCase{"nothing", {}, false},
        ShowCase{"summoned over the key main window", {.summoned = true, .mainWindowKey = true}, true},
        ShowCase{"the key main window hides a confirmation", {.confirming = true, .mainWindowKey = true}, false},
        ShowCase{"summoned while stepped aside", {.summoned = true, .steppedAside = true}, true},
        ShowCase{"stepped aside hides a message", {.hasMessage = true, .steppedAside = true}, false},
        ShowCase{"a confirmation stays while stepped aside", {.confirming = true, .steppedAside = true}, true},
        ShowCase{"listening with the bar on", {.showBar = true, .listening = true}, true},
        ShowCase{"running with the bar on", {.showBar = true, .isRunning = true}, true},
        ShowCase{"running with the bar off", {.isRunning = true}, false},
        ShowCase{"running with the bar off and a message", {.isRunning = true, .hasMessage = true}, true},
        ShowCase{"running with the bar off and a confirmation", {.isRunning = true, .confirming = true}, true},
        ShowCase{"the bar on alone", {.showBar = true}, false}));

TEST(HoldsItsSpot, IgnoresTheStepAsideAndHoldsWhileFading) {
    // Stepping aside hides a bar with a message, yet its spot stays held. The key main window does
    // release it.
    EXPECT_TRUE(ToviBarRule::holdsItsSpot({.hasMessage = true, .steppedAside = true}, false));
    EXPECT_FALSE(ToviBarRule::holdsItsSpot({.mainWindowKey = true, .hasMessage = true}, false));
    EXPECT_TRUE(ToviBarRule::holdsItsSpot({}, true));
    EXPECT_FALSE(ToviBarRule::holdsItsSpot({}, false));
}

TEST(AsideEndDelay, LooksAgainJustAfterTheEnd) {
    // The time left is 103.6 - 103.0 = 0.6, and 0.01 is added so that the next look falls after
    // the end.
    EXPECT_NEAR(*ToviBarRule::asideEndDelay(103.6, 103.0), 0.61, 1e-9);
    // An end equal to now already counts as over.
    EXPECT_EQ(ToviBarRule::asideEndDelay(103.0, 103.0), std::nullopt);
    EXPECT_EQ(ToviBarRule::asideEndDelay(100.0, 103.0), std::nullopt);
    EXPECT_EQ(ToviBarRule::asideEndDelay(std::nullopt, 103.0), std::nullopt);
}

TEST(BarState, SummonedTellsOnChangesTheTickOnEverySet) {
    BarState state;
    int summonedTold = 0, tickTold = 0;
    const auto summoned = state.summoned.observe([&] { ++summonedTold; });
    const auto tick = state.summonTick.observe([&] { ++tickTold; });
    EXPECT_FALSE(state.summoned());
    EXPECT_EQ(state.summonTick(), 0);
    // Setting false over false is silent and only the first true tells, hence one call in all. The
    // tick also tells when set to the value it already holds, hence two.
    state.summoned.set(false);
    state.summoned.set(true);
    state.summoned.set(true);
    state.summonTick.set(state.summonTick() + 1);
    state.summonTick.set(state.summonTick());
    EXPECT_EQ(summonedTold, 1);
    EXPECT_EQ(tickTold, 2);
    EXPECT_TRUE(state.summoned());
    EXPECT_EQ(state.summonTick(), 1);
}

}  // namespace
}  // namespace ToviUI
