// The click ladder and the place and press checks: which ways a click
// tries, when a click repeats one that changed nothing, the accessibility
// action a click uses first, and whether the point shows the meant thing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviAct/Core/ClickLadder.h"
#include "ToviAct/Core/PlaceChecks.h"

namespace ToviAct {
namespace {

using ToviCore::Point;
using R = ClickRung;

// The record carries noEffect set, which a click needs before a later one can count as its repeat.
// A missing key stands for a click known only by its point.
ClickRecord failed(std::optional<std::string> key, Point at, ClickRung rung, double time) {
    return ClickRecord{.key = std::move(key), .point = at, .rung = rung, .time = time, .noEffect = true};
}

// The counts pin the role sets, so adding or dropping a role fails here until the number is
// changed on purpose. The raw values are listed in ladder order, the same order in which a repeat
// climbs.
TEST(ClickLadder, RawValuesAndConstants) {
    std::vector<std::string> raws;
    for (const auto rung : ClickLadder::allRungs) raws.emplace_back(rawValue(rung));
    EXPECT_EQ(raws, (std::vector<std::string>{"ax", "pid-events", "hid-events"}));
    EXPECT_EQ(rawValue(AXPrimary::selectRow), "selectRow");
    EXPECT_EQ(ClickLadder::pressRoles().size(), 16u);
    EXPECT_EQ(ClickLadder::textRoles().size(), 4u);
    EXPECT_EQ(ClickLadder::stopRoles().size(), 13u);
    EXPECT_EQ(ClickLadder::noPressRoles().size(), 6u);
}

TEST(ClickLadder, WhatCountsAsARepeat) {
    const Point here{100, 100};
    struct Case {
        std::optional<ClickRecord> last;
        std::optional<std::string> key;
        Point point;
        double now;
        bool repeat;
    };
    // This record matches key, point and time exactly, so noEffect is the one thing that can stop
    // it from counting as a repeat.
    auto worked = failed("k", here, R::ax, 50);
    worked.noEffect = false;
    // The age must lie from 0 to 10 s, both ends included: 50 - 40 = 10 passes, while 50 - 39.99 =
    // 10.01 and 50 - 50.5 = -0.5 do not. Equal keys then settle it at whatever distance. Without
    // equal keys the points must be at most 6 apart: (100,100) to (103,104) is the root of 9 + 16,
    // so 5, and passes. With a key on one side only, the distance decides as well, and 20 is too
    // far.
    const Case cases[] = {
        {std::nullopt, "k", here, 50, false},
        {worked, "k", here, 50, false},                             // the last click had an effect
        {failed("k", here, R::ax, 40), "k", {400, 100}, 50, true},  // 10.0 s old, same key far away
        {failed("k", here, R::ax, 39.99), "k", here, 50, false},    // 10.01 s old
        {failed("k", here, R::ax, 50.5), "k", here, 50, false},     // from the future
        {failed("k", here, R::ax, 45), "k", {100, 400}, 50, true},  // same key, 300 points apart
        {failed("a", here, R::ax, 45), "b", {106, 100}, 50, true},  // other key, 6.0 points
        {failed("a", here, R::ax, 45), "b", {106.01, 100}, 50, false},
        {failed(std::nullopt, here, R::ax, 45), std::nullopt, {103, 104}, 50, true},  // bare points 5 apart
        {failed(std::nullopt, here, R::ax, 45), "k", {120, 100}, 50, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(ClickLadder::isRepeat(c.last, c.key, c.point, c.now), c.repeat) << "case " << i;
    }
}

// A repeat keeps just the rungs above the one that failed, by the order ax, pid, hid and not by
// the place in the style's own list. That is why a reliable click goes on to hid after pid, a rung
// its plain order never has. Nothing lies above hid, so a failure there gives hid again and the
// list is never empty in these cases.
TEST(ClickLadder, ARepeatClimbsAboveTheRungThatFailed) {
    const Point here{10, 10};
    struct Case {
        InputStyle style;
        std::optional<ClickRung> failedRung;  // none: no repeat
        std::vector<ClickRung> want;
    };
    const Case cases[] = {
        {InputStyle::reliable, std::nullopt, {R::ax, R::hid}},
        {InputStyle::background, std::nullopt, {R::ax, R::pid, R::hid}},
        {InputStyle::reliable, R::ax, {R::hid}},
        {InputStyle::reliable, R::pid, {R::hid}},
        {InputStyle::reliable, R::hid, {R::hid}},
        {InputStyle::background, R::ax, {R::pid, R::hid}},
        {InputStyle::background, R::pid, {R::hid}},
        {InputStyle::background, R::hid, {R::hid}},
    };
    for (const auto& c : cases) {
        // Left empty, this is a first click and gives the plain order. Otherwise the record is 2 -
        // 1 = 1 s old with the same key and point, so it surely counts as a repeat.
        std::optional<ClickRecord> last;
        if (c.failedRung) last = failed("k", here, *c.failedRung, 1);
        EXPECT_EQ(ClickLadder::rungs(c.style, last, "k", here, 2), c.want)
            << rawValue(c.style) << " after " << (c.failedRung ? rawValue(*c.failedRung) : "nothing");
    }
    // Too old to be a repeat: the plain order again.
    EXPECT_EQ(ClickLadder::rungs(InputStyle::reliable, failed("k", here, R::ax, 1), "k", here, 20),
              (std::vector<ClickRung>{R::ax, R::hid}));
}

TEST(ClickLadder, PrimaryAccessibilityAction) {
    struct Case {
        std::string role;
        std::optional<std::string> subrole;
        std::vector<std::string> actions;
        std::optional<AXPrimary> want;
    };
    const std::vector<std::string> pressAndPick{"AXPress", "AXPick"};
    // The cases show which rule wins. A secure subrole gives focus whatever the role, even with no
    // actions offered. A text field gives focus and a row gives selectRow although both offer
    // AXPress. For the rest, press needs AXPress and a role that is no container, so AXGroup with
    // both actions falls to pick, and with AXPress alone gets nothing. AXWindow gets nothing even
    // with both.
    const Case cases[] = {
        {"AXButton", std::nullopt, {"AXPress"}, AXPrimary::press},
        {"AXButton", std::nullopt, {}, std::nullopt},
        {"AXButton", std::nullopt, {"AXPick"}, AXPrimary::pick},
        {"AXGroup", std::nullopt, pressAndPick, AXPrimary::pick},
        {"AXWindow", std::nullopt, pressAndPick, std::nullopt},
        {"AXGroup", std::nullopt, {"AXPress"}, std::nullopt},
        {"AXSlider", std::nullopt, {"AXPress"}, AXPrimary::press},  // in neither set
        {"AXButton", "AXSecureTextField", {"AXPress"}, AXPrimary::focus},
        {"AXGroup", "AXSecureTextField", {}, AXPrimary::focus},
        {"AXTextField", std::nullopt, {"AXPress"}, AXPrimary::focus},
        {"AXRow", std::nullopt, {"AXPress"}, AXPrimary::selectRow},
        {"axbutton", std::nullopt, {"AXPress"}, AXPrimary::press},  // not a known role, still no container
        {"AXCell", std::nullopt, {"AXShowMenu"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ClickLadder::axPrimary(c.role, c.subrole, c.actions), c.want) << c.role;
}

TEST(PlaceCheck, ChainsOfTheElementAtThePoint) {
    using Link = PlaceCheck::Link;
    // No chain and an empty chain are alike: neither confirms. One link with its flag set is
    // enough, and it need not be the first.
    EXPECT_FALSE(PlaceCheck::confirms(std::nullopt));
    EXPECT_FALSE(PlaceCheck::confirms(std::vector<Link>{}));
    EXPECT_TRUE(PlaceCheck::confirms(std::vector<Link>{{false, "AXStaticText"}, {true, "AXButton"}}));
    struct Case {
        std::string meantRole;
        std::vector<Link> chain;
        bool elsewhere;
    };
    // This is not the opposite of confirms: for an empty chain both answer false, so a lack of
    // evidence neither confirms the place nor speaks against it. The answer is true when the first
    // link has the meant role, no link is flagged, and that role is neither empty nor a container.
    const Case cases[] = {
        {"AXButton", {{false, "AXButton"}}, true},
        {"AXButton", {{false, "AXGroup"}}, false},
        {"AXGroup", {{false, "AXGroup"}}, false},  // a container of the meant role
        {"AXButton", {{false, "AXButton"}, {true, "AXGroup"}}, false},
        {"AXButton", {}, false},
        {"", {{false, ""}}, false},
        {"AXButton", {{false, "AXStaticText"}, {false, "AXButton"}}, false},  // only the first link counts
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceCheck::elsewhere(c.meantRole, c.chain), c.elsewhere) << c.meantRole;
    EXPECT_EQ(PlaceCheck::containers().size(), 16u);
}

TEST(PlaceCheck, RefusalSentence) {
    // An empty name for what is shown becomes "something else". The last argument picks the
    // closing advice: one press by id, or two presses, the second where the thing goes.
    EXPECT_EQ(PlaceCheck::message("the Save button", "", false),
              "the app reports the Save button at a place where it shows something else, so the pointer would act "
              "on that instead; press it by id instead");
    // Longer than the limit on purpose: of the 80 characters the sentence quotes the first 60,
    // with no mark for the cut.
    const std::string eighty(80, 'x');
    EXPECT_EQ(PlaceCheck::message("the file", eighty, true),
              "the app reports the file at a place where it shows \u201C" + std::string(60, 'x') +
                  "\u201D, so the pointer would act on that instead; do it with presses by id instead: press the "
                  "thing, then press where it goes");
}

TEST(PressCheck, VerdictOfTwoReadings) {
    // One missing reading makes the verdict unknown, whichever side it is on and whatever the
    // other says.
    EXPECT_EQ(PressVerdict::verdict(true, std::nullopt), PressCheck::unknown);
    EXPECT_EQ(PressVerdict::verdict(std::nullopt, false), PressCheck::unknown);
    EXPECT_EQ(PressVerdict::verdict(false, false), PressCheck::unchanged);
    EXPECT_EQ(PressVerdict::verdict(false, true), PressCheck::changed);
}

TEST(PointTopCheck, WindowAtThePoint) {
    struct Case {
        std::optional<WindowRef> resolved;
        std::optional<WindowRef> live;
        bool unchanged;
    };
    // A 0 as the second number matches any second number, as long as the first numbers agree: {7,
    // 0} and {7, 412} are the same window. Two missing windows count as unchanged, but a window on
    // one side only is a change.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {WindowRef{7, 412}, std::nullopt, false},
        {std::nullopt, WindowRef{7, 412}, false},
        {WindowRef{7, 0}, WindowRef{7, 412}, true},
        {WindowRef{7, 412}, WindowRef{7, 0}, true},
        {WindowRef{7, 412}, WindowRef{7, 413}, false},
        {WindowRef{7, 412}, WindowRef{8, 412}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(PointTopCheck::unchanged(c.resolved, c.live), c.unchanged);

    // The first two numbers must agree and a layer must be known and not 0. A missing layer is not
    // taken for a raised one, so it answers false.
    EXPECT_FALSE(PointTopCheck::clickAsIs(7, 7, 0));
    EXPECT_TRUE(PointTopCheck::clickAsIs(7, 7, 3));
    EXPECT_FALSE(PointTopCheck::clickAsIs(7, 7, std::nullopt));
    EXPECT_FALSE(PointTopCheck::clickAsIs(7, std::nullopt, 3));
    EXPECT_FALSE(PointTopCheck::clickAsIs(7, 8, 3));
    EXPECT_TRUE(PointTopCheck::clickAsIs(7, 7, -20));  // a negative layer compares as a very high one
}

}  // namespace
}  // namespace ToviAct
