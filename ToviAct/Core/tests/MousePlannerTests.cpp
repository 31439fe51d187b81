// The mouse and wheel plans: a click's events, a scroll's notches, a
// straight path, the per-event fields and the gap between quick posts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ToviAct/Core/MousePlanner.h"

namespace ToviAct {
namespace {

using K = MouseEventKind;
using ToviCore::MouseButton;
using ToviCore::Point;

TEST(MousePlanner, ClickEventsPerCount) {
    struct Case {
        std::int64_t count;
        std::vector<std::pair<K, std::int64_t>> want;  // kind and click state
    };
    const std::vector<std::pair<K, std::int64_t>> one{{K::move, 1}, {K::down, 1}, {K::up, 1}};
    const std::vector<std::pair<K, std::int64_t>> two{{K::move, 1}, {K::down, 1}, {K::up, 1}, {K::down, 2}, {K::up, 2}};
    const std::vector<std::pair<K, std::int64_t>> three{{K::move, 1}, {K::down, 1}, {K::up, 1}, {K::down, 2},
                                                        {K::up, 2},   {K::down, 3}, {K::up, 3}};
    const Case cases[] = {{0, one},
                          {1, one},
                          {-5, one},
                          {2, two},
                          {3, three},
                          {7, three},
                          {std::numeric_limits<std::int64_t>::max(), three}};
    for (const auto& c : cases) {
        const auto events = MousePlanner::click({5, 6}, MouseButton::right, c.count, 0x100000);
        std::vector<std::pair<K, std::int64_t>> got;
        for (const auto& e : events) {
            got.emplace_back(e.kind, e.clickState);
            EXPECT_EQ(e.flags, 0x100000u);
            EXPECT_EQ(e.point, (Point{5, 6}));
            // The move carries the left button; the presses the asked one.
            EXPECT_EQ(e.button, e.kind == K::move ? MouseButton::left : MouseButton::right);
        }
        EXPECT_EQ(got, c.want) << "count " << c.count;
    }
}

TEST(MousePlanner, ScrollNotches) {
    const auto down500 = MousePlanner::scroll(0, 500);
    ASSERT_EQ(down500.size(), 200u);
    for (const auto& e : down500) EXPECT_EQ(e, (ScrollEventSpec{.vertical = -3, .horizontal = 0}));

    const auto mixed = MousePlanner::scroll(-2, 5);
    ASSERT_EQ(mixed.size(), 5u);
    EXPECT_EQ(mixed[0], (ScrollEventSpec{.vertical = -3, .horizontal = 3}));
    EXPECT_EQ(mixed[1], (ScrollEventSpec{.vertical = -3, .horizontal = 3}));
    EXPECT_EQ(mixed[2], (ScrollEventSpec{.vertical = -3, .horizontal = 0}));

    EXPECT_TRUE(MousePlanner::scroll(0, 0).empty());
    const auto up = MousePlanner::scroll(0, -1);
    EXPECT_EQ(up, (std::vector<ScrollEventSpec>{{.vertical = 3, .horizontal = 0}}));
}

TEST(MousePlanner, ScrollOfExtremeAmountsIsHeldToTheCeiling) {
    // The magnitude of the most negative integer does not exist as an integer.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t dx, dy;
        std::int32_t vertical, horizontal;
    };
    const Case cases[] = {
        {0, lowest, 3, 0}, {lowest, 0, 0, 3}, {highest, lowest, 3, -3}, {lowest, lowest, 3, 3}, {0, -201, 3, 0}};
    for (const auto& c : cases) {
        const auto events = MousePlanner::scroll(c.dx, c.dy);
        ASSERT_EQ(events.size(), 200u);
        EXPECT_EQ(events.front(), (ScrollEventSpec{.vertical = c.vertical, .horizontal = c.horizontal}));
        EXPECT_EQ(events.back(), (ScrollEventSpec{.vertical = c.vertical, .horizontal = c.horizontal}));
    }
}

TEST(MousePlanner, DragPathHasAtLeastEightPoints) {
    const auto path = MousePlanner::dragPath({0, 0}, {80, 40}, 3);
    ASSERT_EQ(path.size(), 8u);
    EXPECT_EQ(path.front(), (Point{10, 5}));
    EXPECT_EQ(path.back(), (Point{80, 40}));
    // The last point is exactly the end even where the fractions do not add up.
    const Point to{0.3, 0.7};
    EXPECT_EQ(MousePlanner::dragPath({0.1, 0.1}, to, 9).back(), to);
    EXPECT_EQ(MousePlanner::dragPath({0, 0}, {20, 0}, 20).size(), 20u);
}

TEST(MousePlanner, AnEvenPathHasTheCountItIsGivenAndNoFewerThanOne) {
    EXPECT_EQ(MousePlanner::evenPath({0, 0}, {30, 60}, 3), (std::vector<Point>{{10, 20}, {20, 40}, {30, 60}}));
    for (const std::int64_t n : {1, 0, -4})
        EXPECT_EQ(MousePlanner::evenPath({0, 0}, {5, 5}, n), (std::vector<Point>{{5, 5}}));
}

TEST(MouseEventFields, FieldsPerKind) {
    const auto spec = [](K kind, Point p, std::int64_t state) {
        return MouseEventSpec{.kind = kind, .point = p, .clickState = state};
    };
    struct Case {
        MouseEventSpec spec;
        std::optional<Point> previous;
        MouseEventFields want;
    };
    const Case cases[] = {
        {spec(K::move, {10.5, 20.4}, 2), Point{5.4, 25.5}, {std::nullopt, 0, 6, -6}},  // 11 − 5, 20 − 26
        {spec(K::move, {10, 20}, 1), std::nullopt, {std::nullopt, 0, 0, 0}},
        {spec(K::down, {10, 20}, 2), Point{0, 0}, {2, 1, 0, 0}},
        {spec(K::up, {10, 20}, 3), Point{0, 0}, {3, 0, 0, 0}},
        {spec(K::drag, {-2.5, 3}, 0), Point{0, 0}, {1, 1, -3, 3}},  // halves away from zero
        {spec(K::drag, {4, 4}, 2), Point{4, 4}, {2, 1, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(MouseEventFields::of(c.spec, c.previous), c.want);
}

TEST(MouseEventFields, DeltasOfUnreadablePointsAreHeldToTheRange) {
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    const auto far = MouseEventFields::of({.kind = K::move, .point = {1e300, -1e300}}, Point{-1e300, 1e300});
    EXPECT_EQ(far.deltaX, highest);
    EXPECT_EQ(far.deltaY, lowest);
    // The difference is held to the range, not each point before subtracting.
    const auto fromNear = MouseEventFields::of({.kind = K::move, .point = {1e300, -1e300}}, Point{1, 1});
    EXPECT_EQ(fromNear.deltaX, highest);
    EXPECT_EQ(fromNear.deltaY, lowest);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto unreadable = MouseEventFields::of({.kind = K::drag, .point = {nan, 5}}, Point{3, nan});
    EXPECT_EQ(unreadable.deltaX, -3);
    EXPECT_EQ(unreadable.deltaY, 5);
}

TEST(EventOrdering, GapBetweenQuickPosts) {
    struct Case {
        double now;
        std::optional<double> last;
        std::optional<std::int32_t> postPID, targetPID;
        std::optional<double> want;
    };
    const Case cases[] = {
        {1005, 1000, 7, 7, 15},
        {1150, 1000, 7, 7, std::nullopt},
        {1005, 1000, 7, 8, std::nullopt},
        {1005, 1000, std::nullopt, 8, 15},  // an unknown pid does not tell them apart
        {1000, 1000, 7, 7, 20},
        {1030, 1000, 7, 7, 0},
        {1100, 1000, 7, 7, std::nullopt},  // 100 ms is outside the window
        {995, 1000, 7, 7, std::nullopt},   // a post from the future
        {1000, std::nullopt, 7, 7, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 1000, 7, 7, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(EventOrdering::waitMS(c.now, c.last, c.postPID, c.targetPID), c.want);
}

}  // namespace
}  // namespace ToviAct
