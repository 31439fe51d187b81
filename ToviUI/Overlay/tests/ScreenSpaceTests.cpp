/*
 * Checks the flip between bottom-left and top-left coordinates, and how a point is matched to a
 * display. The flip runs as a table in both directions, while the display lookups use small arrays
 * built in each test.
 */
#include <gtest/gtest.h>

#include "ToviUI/Overlay/ScreenSpace.h"

namespace ToviUI {
namespace {

using ToviPlatform::makeRect;

struct FlipCase {
    const char* what;
    Rect yUp;
    Rect yDown;
};

void PrintTo(const FlipCase& c, std::ostream* os) { *os << c.what; }

class FromYUp : public ::testing::TestWithParam<FlipCase> {};

// The primary screen is 1440 x 900.
TEST_P(FromYUp, MovesTheOriginToTheTopLeft) {
    const auto& c = GetParam();
    EXPECT_EQ(fromYUp(c.yUp, 900), c.yDown) << c.what;
    EXPECT_EQ(fromYUp(c.yDown, 900), c.yUp) << c.what << " (the flip is its own inverse)";
}

// The new y is 900 - y - height. A screen above the primary gives 900 - 900 - 1080 = -1080, and a
// taller one beside it 900 - 0 - 1080 = -180, so negative values are normal here.
INSTANTIATE_TEST_SUITE_P(
    Edges, FromYUp,
    ::testing::Values(
        FlipCase{"the primary screen", makeRect(0, 0, 1440, 900), makeRect(0, 0, 1440, 900)},
        FlipCase{"a dock along the bottom", makeRect(0, 0, 1440, 25), makeRect(0, 875, 1440, 25)},
        FlipCase{"a menu bar along the top", makeRect(0, 875, 1440, 25), makeRect(0, 0, 1440, 25)},
        FlipCase{"a screen above the primary", makeRect(0, 900, 1920, 1080), makeRect(0, -1080, 1920, 1080)},
        FlipCase{"a taller screen to the right", makeRect(1440, 0, 1920, 1080), makeRect(1440, -180, 1920, 1080)},
        FlipCase{"a screen below the primary", makeRect(0, -768, 1024, 768), makeRect(0, 900, 1024, 768)}));

// A point has no height to subtract: 900 - 85 = 815.
TEST(FromYUp, PointsAtTheCorners) {
    EXPECT_EQ(fromYUp(Point{0, 0}, 900), (Point{0, 900}));
    EXPECT_EQ(fromYUp(Point{1440, 900}, 900), (Point{1440, 0}));
    EXPECT_EQ(fromYUp(Point{950, 85}, 900), (Point{950, 815}));
}

TEST(DisplayHolding, GrowsEachScreenByOnePoint) {
    const Display left{.id = 1, .bounds = makeRect(0, 0, 1440, 900), .visibleFrame = makeRect(0, 25, 1440, 850)};
    const Display right{
        .id = 2, .bounds = makeRect(1440, 0, 1920, 1080), .visibleFrame = makeRect(1440, 0, 1920, 1080)};
    const Display displays[] = {left, right};
    struct Case {
        Point point;
        std::optional<std::uint32_t> id;
    };
    // Grown by one, the left screen covers x from -1 up to but not including 1441, and y likewise
    // from -1 to 901. The point 1440, 900 lies in both grown screens and goes to the first in the
    // list. The far edges stay outside, so 3361 and 901 find nothing.
    for (const auto& c : {Case{{0, 0}, 1}, Case{{-1, -1}, 1}, Case{{-1.5, 10}, std::nullopt}, Case{{1440, 900}, 1},
                          Case{{1440.5, 950}, 2}, Case{{3360, 1080}, 2}, Case{{3361, 500}, std::nullopt},
                          Case{{500, 901}, std::nullopt}}) {
        const Display* found = displayHolding(displays, c.point);
        // A missing display is turned into nullopt, so both outcomes compare in one line.
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.point.x << ", " << c.point.y;
    }
}

TEST(MainDisplay, IsTheMarkedOneElseTheFirst) {
    Display a{.id = 1}, b{.id = 2, .isMain = true};
    const Display both[] = {a, b};
    EXPECT_EQ(mainDisplay(both)->id, 2u);
    const Display none[] = {a};
    EXPECT_EQ(mainDisplay(none)->id, 1u);
    // An empty list gives null, so callers must check before using the result.
    EXPECT_EQ(mainDisplay({}), nullptr);
}

}  // namespace
}  // namespace ToviUI
