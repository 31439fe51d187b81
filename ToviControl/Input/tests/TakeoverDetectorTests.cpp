#include <gtest/gtest.h>

#include "ToviControl/Input/TakeoverDetector.h"

using namespace ToviControl;

namespace {

using E = ObservedEvent;

E move(double t, double dx, double dy = 0, double x = 500, double y = 500, bool synthetic = false) {
    return E{E::Move{x, y, dx, dy}, t, synthetic};
}
E at(double t, double x, double y, bool synthetic = false) { return E{E::Move{x, y, 0, 0}, t, synthetic}; }
E click(double t = 1) { return E{E::MouseDown{}, t, false}; }
E key(std::uint16_t code, double t = 1, bool synthetic = false) { return E{E::KeyDown{code}, t, synthetic}; }
E flags(std::uint64_t f, double t = 1) { return E{E::Modifiers{f}, t, false}; }
E scroll(double t = 1) { return E{E::Scroll{}, t, false}; }

std::string said(const Verdict& v) { return v.userTookOver.value_or("none"); }

TakeoverDetector armed() {
    TakeoverDetector d;
    d.setArmed(true);
    return d;
}

}  // namespace

TEST(TakeoverDetector, DisarmedCountsNothingButKeepsModifierFlags) {
    TakeoverDetector d;
    EXPECT_EQ(said(d.observe(click())), "none");
    EXPECT_EQ(said(d.observe(key(0))), "none");
    EXPECT_EQ(said(d.observe(flags(0x20000))), "none");
    d.setArmed(true);
    EXPECT_EQ(said(d.observe(flags(0x20000))), "none");  // same flags as last seen
    EXPECT_EQ(said(d.observe(flags(0))), "You pressed a key");
}

TEST(TakeoverDetector, SuspensionNestsAndNeverGoesBelowZero) {
    auto d = armed();
    d.suspend();
    d.suspend();
    d.resume();
    EXPECT_EQ(said(d.observe(click())), "none");
    d.resume();
    EXPECT_EQ(said(d.observe(click())), "You clicked");
    d.resume();
    d.resume();
    EXPECT_EQ(d.suspended(), 0);
    d.suspend();
    EXPECT_EQ(d.suspended(), 1);
    EXPECT_EQ(said(d.observe(click())), "none");
}

TEST(TakeoverDetector, PointerTravelIsSummedAsAVectorWithinTheWindow) {
    struct Step {
        double t, dx, dy;
        const char* verdict;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"steady push", {{0, 25, 0, "none"}, {0.1, 20, 0, "You moved the pointer"}}},
        {"jitter cancels", {{0, 30, 0, "none"}, {0.1, -30, 0, "none"}}},
        {"outside the window", {{0, 25, 0, "none"}, {0.35, 20, 0, "none"}}},
        {"exactly forty", {{0, 25, 0, "none"}, {0.1, 15, 0, "none"}}},
        {"diagonal", {{0, 20, 20, "none"}, {0.1, 10, 10, "You moved the pointer"}}},
        {"cleared after takeover", {{0, 45, 0, "You moved the pointer"}, {0.1, 5, 0, "none"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = armed();
        for (const auto& s : c.steps) EXPECT_EQ(said(d.observe(move(s.t, s.dx, s.dy))), s.verdict) << s.t;
    }
}

TEST(TakeoverDetector, MotionGraceIgnoresEarlierMoves) {
    auto d = armed();
    d.graceMotion(10);
    EXPECT_EQ(said(d.observe(move(9.99, 100))), "none");
    EXPECT_EQ(said(d.observe(move(10.0, 100))), "You moved the pointer");
    d.graceMotion(5);  // the later end wins
    EXPECT_EQ(d.motionGraceUntil(), 10);
    d.replaceMotionGrace(5);
    EXPECT_EQ(d.motionGraceUntil(), 5);
    EXPECT_EQ(said(d.observe(click(9))), "You clicked");  // grace is for the pointer only
}

TEST(TakeoverDetector, RealPointerLandingWhereTheAgentPutItIsForgiven) {
    auto d = armed();
    EXPECT_EQ(said(d.observe(at(5, 100, 100, true))), "none");
    EXPECT_EQ(said(d.observe(E{E::Move{101, 102, 60, 0}, 5.1, false})), "none");
    // The landing is used up: the same move again counts.
    EXPECT_EQ(said(d.observe(E{E::Move{101, 102, 60, 0}, 5.12, false})), "You moved the pointer");

    auto e = armed();
    EXPECT_EQ(said(e.observe(at(5, 100, 100, true))), "none");
    EXPECT_EQ(said(e.observe(E{E::Move{110, 100, 10, 0}, 5.1, false})), "none");  // summed normally
    // Still expected until 5.15: a landing at 5.14 is forgiven.
    EXPECT_EQ(said(e.observe(E{E::Move{100, 100, 35, 0}, 5.14, false})), "none");

    auto f = armed();
    f.expectWarp(200, 200, 1, 0.15);
    EXPECT_EQ(said(f.observe(E{E::Move{300, 300, 10, 0}, 1.2, false})), "none");  // too late: landing cleared
    EXPECT_EQ(said(f.observe(E{E::Move{200, 200, 35, 0}, 1.21, false})), "You moved the pointer");
}

TEST(TakeoverDetector, SyntheticEventsNeverCount) {
    auto d = armed();
    EXPECT_EQ(said(d.observe(key(53, 1, true))), "none");
    EXPECT_EQ(said(d.observe(E{E::MouseDown{}, 1, true})), "none");
    EXPECT_EQ(said(d.observe(E{E::Move{0, 0, 500, 0}, 1, true})), "none");
    EXPECT_EQ(said(d.observe(E{E::Modifiers{0x100000}, 1, true})), "none");
    EXPECT_EQ(said(d.observe(flags(0x100000))), "You pressed a key");  // the agent's flags are not remembered
}

TEST(TakeoverDetector, KeysModifiersAndScrolls) {
    auto d = armed();
    EXPECT_EQ(said(d.observe(flags(0x20000))), "You pressed a key");
    EXPECT_EQ(said(d.observe(flags(0))), "You pressed a key");
    EXPECT_EQ(said(d.observe(flags(0))), "none");
    EXPECT_EQ(said(d.observe(key(53))), "You pressed a key");
    EXPECT_EQ(said(d.observe(key(0))), "You pressed a key");
    EXPECT_EQ(said(d.observe(scroll())), "You scrolled");
    d.scrollCountsAsTakeover = false;
    EXPECT_EQ(said(d.observe(scroll())), "none");
}

TEST(TakeoverDetector, StateChangesDropRecentMovesOnlyWhenTheyChange) {
    auto d = armed();
    d.graceMotion(1);
    EXPECT_EQ(said(d.observe(move(2, 30))), "none");
    d.setArmed(true);  // unchanged: keeps moves and grace
    EXPECT_EQ(d.motionGraceUntil(), 1);
    EXPECT_EQ(said(d.observe(move(2.1, 20))), "You moved the pointer");

    EXPECT_EQ(said(d.observe(move(3, 30))), "none");
    d.setArmed(false);
    d.setArmed(true);
    EXPECT_EQ(d.motionGraceUntil(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(said(d.observe(move(3.1, 20))), "none");

    EXPECT_EQ(said(d.observe(move(4, 30))), "none");
    d.suspend();
    d.resume();
    EXPECT_EQ(said(d.observe(move(4.1, 20))), "none");
}
