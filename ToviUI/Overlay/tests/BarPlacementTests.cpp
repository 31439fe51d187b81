/*
 * Checks the bar's anchor, frame and size arithmetic with literal numbers. Two displays are
 * described with y growing upward and flipped by fromYUp, and most frame expectations are flipped
 * the same way; saved anchors are written directly in the top-left space. Tables cover clamping
 * and stored values, while MemoryPreferences stands in for the preferences in the round trip.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ToviUI/Overlay/BarPlacement.h"
#include "ToviUI/Overlay/tests/MemoryPreferences.h"

namespace ToviUI {
namespace {

using ToviPlatform::makeRect;
using ToviPlatform::PlistArray;
using ToviPlatform::PlistValue;

// Displays are written with y growing upward from the bottom of the 1440 x
// 900 primary screen, as its window server reports them, and flipped.
constexpr double H = 900;

Display display(std::uint32_t id, Rect boundsUp, Rect visibleUp, bool isMain = false) {
    return {.id = id, .bounds = fromYUp(boundsUp, H), .visibleFrame = fromYUp(visibleUp, H), .isMain = isMain};
}

// Flipped, the visible frame runs from y 25 to 875, leaving 25 points free at the top and 25 at
// the bottom.
const Display primary = display(1, makeRect(0, 0, 1440, 900), makeRect(0, 25, 1440, 850), true);
// Taller than the primary and level with it at the bottom, so after flipping its bounds start at y
// -180 and its visible frame at -155.
const Display second = display(2, makeRect(1440, 0, 1920, 1080), makeRect(1440, 0, 1920, 1055));

TEST(BarPlacement, FirstStartOnA1440By900Screen) {
    const Display displays[] = {primary};
    const auto anchor = BarPlacement::defaultAnchor(displays);
    ASSERT_TRUE(anchor);
    // Across, 720 + 230 = 950. Down, 875 - 60 = 815, which is 85 when measured upward.
    EXPECT_EQ(*anchor, fromYUp(Point{950, 85}, H));
    EXPECT_EQ(BarPlacement::plannedFrame(*anchor, BarPlacement::initialContentSize, displays),
              fromYUp(makeRect(530, 85, 420, 56), H));
}

TEST(BarPlacement, TheDefaultAnchorIsOnTheMainDisplay) {
    // The main flag goes to the second entry of the array, so code that simply took the first
    // display would give 950 instead of 2630.
    auto main = second;
    main.isMain = true;
    auto other = primary;
    other.isMain = false;
    const Display displays[] = {other, main};
    // The middle of the second screen is at 2400; its visible frame ends at the bottom of the screen.
    EXPECT_EQ(BarPlacement::defaultAnchor(displays), fromYUp(Point{2630, 60}, H));
    EXPECT_EQ(BarPlacement::defaultAnchor({}), std::nullopt);
}

struct PlanCase {
    const char* what;
    Point anchorUp;
    Rect expectedUp;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlanCase. It prints the row's label in place of the raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.what; }

class PlannedFrame : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlannedFrame, KeepsTheBar8PointsInsideTheVisibleFrameOfItsScreen) {
    const Display displays[] = {primary, second};
    const auto& c = GetParam();
    EXPECT_EQ(BarPlacement::plannedFrame(fromYUp(c.anchorUp, H), {420, 56}, displays), fromYUp(c.expectedUp, H))
        << c.what;
}

// Over the dock, the top edge would be 900 - 56 = 844; the limit is 875 - 56 - 8 = 811, or 33
// measured upward at the bar's bottom. Under the menu bar, -26 is lowered to 25 + 8 = 33. On the
// second screen the limits are 3360 - 420 - 8 = 2932 across and -155 + 8 = -147 down. The anchor
// on no screen is clamped to the first display, at 1440 - 420 - 8 = 1012.
INSTANTIATE_TEST_SUITE_P(
    Table, PlannedFrame,
    ::testing::Values(PlanCase{"where it was left", {1000, 300}, makeRect(580, 300, 420, 56)},
                      PlanCase{"over the dock", {1000, 0}, makeRect(580, 33, 420, 56)},
                      PlanCase{"under the menu bar", {1000, 870}, makeRect(580, 811, 420, 56)},
                      PlanCase{"past the left edge", {100, 300}, makeRect(8, 300, 420, 56)},
                      PlanCase{"on the second screen, clamped there", {3360, 1080}, makeRect(2932, 991, 420, 56)},
                      PlanCase{"on no screen: the first one's frame", {9000, 300}, makeRect(1012, 300, 420, 56)}));

// A plain TEST can share the fixture's name because the table registers its cases under
// "Table/PlannedFrame".
TEST(PlannedFrame, ScreenTooSmallTheRightAndTopLimitsWin) {
    const Display tiny[] = {display(1, makeRect(0, 0, 300, 60), makeRect(0, 0, 300, 60))};
    // Across, -220 is raised to 8 and then cut to 300 - 420 - 8 = -128. Down, 834 passes the
    // bottom limit of 836 and is then pushed to the top limit, 840 + 8 = 848, which is -4 measured
    // upward.
    EXPECT_EQ(BarPlacement::plannedFrame(fromYUp(Point{200, 10}, H), {420, 56}, tiny),
              fromYUp(makeRect(-128, -4, 420, 56), H));
}

TEST(PlannedFrame, UnmovedWithoutDisplays) {
    // Only the subtraction is left: 830 - 420 = 410 and 120 - 56 = 64.
    EXPECT_EQ(BarPlacement::plannedFrame(BarPlacement::anchorWithoutDisplays, {420, 56}, {}),
              makeRect(410, 64, 420, 56));
}

struct AnchorCase {
    const char* what;
    std::optional<PlistValue> stored;
    std::optional<Point> anchor;
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.what; }

class SavedAnchor : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(SavedAnchor, IsTwoNumbersOnAScreen) {
    const Display displays[] = {primary, second};
    EXPECT_EQ(BarPlacement::savedAnchor(GetParam().stored, displays), GetParam().anchor) << GetParam().what;
}

// Reals and integers must both be accepted, and the rows of the wrong length or type must give
// none instead of a partly read point.
INSTANTIATE_TEST_SUITE_P(
    Table, SavedAnchor,
    ::testing::Values(AnchorCase{"none stored", std::nullopt, std::nullopt},
                      AnchorCase{"two reals", PlistArray{1000.5, 815.0}, Point{1000.5, 815}},
                      AnchorCase{"two integers", PlistArray{1000, 815}, Point{1000, 815}},
                      AnchorCase{"on the second screen", PlistArray{3000, 100}, Point{3000, 100}},
                      AnchorCase{"the bottom edge, within a point", PlistArray{1440, 900}, Point{1440, 900}},
                      AnchorCase{"three numbers", PlistArray{1000, 815, 1}, std::nullopt},
                      AnchorCase{"one number", PlistArray{1000}, std::nullopt},
                      AnchorCase{"a string among them", PlistArray{"1000", 815}, std::nullopt},
                      AnchorCase{"booleans are not numbers", PlistArray{true, false}, std::nullopt},
                      AnchorCase{"not an array", PlistValue(1000), std::nullopt},
                      AnchorCase{"far right of every screen", PlistArray{9000, 300}, std::nullopt},
                      AnchorCase{"not a number", PlistArray{std::nan(""), 300.0}, std::nullopt}));

TEST(SavedAnchor, TheBottomRightCornerOfAMovedBarComesBack) {
    MemoryPreferences preferences;
    const Display displays[] = {primary, second};
    EXPECT_EQ(BarPlacement::readSavedAnchor(preferences, displays), std::nullopt);
    EXPECT_TRUE(BarPlacement::storeAnchor(preferences, makeRect(100, 200, 480, 72)));
    // The corner is 100 + 480 = 580 and 200 + 72 = 272. The key is spelled out here, so a changed
    // name or domain, which would lose places already stored, fails the test.
    EXPECT_EQ(preferences.values.at("com.lanternfly.app/ToviBarAnchor"), PlistValue(PlistArray{580.0, 272.0}));
    EXPECT_EQ(BarPlacement::readSavedAnchor(preferences, displays), (Point{580, 272}));
    preferences.refuse = true;
    EXPECT_FALSE(BarPlacement::storeAnchor(preferences, makeRect(0, 0, 480, 72)));
}

TEST(BarLayout, WidthsAndTheReportedSize) {
    struct Case {
        bool summoned, confirm, question, message, showsMessage;
        double width;
    };
    // The rows pair a waiting message with each state that hides it. A summoned or confirming bar
    // is wide anyway, while an open question hides the message and leaves the strip at 460.
    for (const auto& c : {Case{false, false, false, false, false, 460}, Case{false, false, false, true, true, 560},
                          Case{false, true, false, true, false, 560}, Case{false, false, true, true, false, 460},
                          Case{true, false, false, true, false, 560}, Case{true, true, false, false, false, 560}}) {
        const bool shows = BarLayout::showsMessage(c.summoned, c.confirm, c.question, c.message);
        EXPECT_EQ(shows, c.showsMessage);
        EXPECT_EQ(BarLayout::width(c.summoned, c.confirm, shows), c.width);
    }
    // The margin counts twice in each direction: 460 + 20 = 480 and 52 + 20 = 72. The wide strip
    // comes to 580, the same as CardPlacement::barReach.
    EXPECT_EQ(BarLayout::reportedSize(BarLayout::plainWidth, BarLayout::minHeight), (Size{480, 72}));
    EXPECT_EQ(BarLayout::reportedSize(BarLayout::wideWidth, 60).width, 580);
}

// Each refused size breaks one condition alone: zero width, negative height, or no change from the
// current size.
TEST(BarPlacement, TakesOnlyANewPositiveSize) {
    const Size current = BarPlacement::initialContentSize;
    EXPECT_FALSE(BarPlacement::takesSize({0, 40}, current));
    EXPECT_FALSE(BarPlacement::takesSize({480, -1}, current));
    EXPECT_FALSE(BarPlacement::takesSize(current, current));
    EXPECT_TRUE(BarPlacement::takesSize({480, 72}, current));
}

}  // namespace
}  // namespace ToviUI
