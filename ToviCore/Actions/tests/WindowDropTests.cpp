/*
 * Checks the geometry used to draw strokes and to drop something onto a window that is not in
 * front. Window frames are in display points, while drop points are in the scaled picture of the
 * screen map, so expected values convert between the two. A shared desk of four windows holds one
 * good target and one window for each of three refusals. The reverse lookup, from a drop point
 * back to its window, runs on the same desk.
 */
#include "ToviCore/Actions/StrokeGeometry.h"
#include "ToviCore/Actions/WindowDrop.h"
#include "ToviTesting/Looks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace ToviCore;

namespace {

// A 1440 × 900 point display shown at half size.
Observation desk() {
    Observation o;
    o.id = 3;
    o.map = ScreenMap{Rect{0, 0, 1440, 900}, 720, 450};
    // Window 1 is in front and window 2 stands clear of it. Window 3, spanning 150 to 550 by 150
    // to 450, lies wholly inside window 1. Window 4 ends at x -1100, left of the display. Changing
    // a frame can move a window from one refusal to another.
    o.windows = {
        ToviTesting::window({.number = 1, .app = "App1", .pid = 100, .frame = Rect{100, 100, 600, 400}, .front = true}),
        ToviTesting::window({.number = 2, .app = "App2", .pid = 100, .frame = Rect{800, 100, 500, 600}}),
        ToviTesting::window({.number = 3, .app = "App3", .pid = 100, .frame = Rect{150, 150, 400, 300}}),
        ToviTesting::window({.number = 4, .app = "App4", .pid = 100, .frame = Rect{-1900, 0, 800, 600}})};
    return o;
}

DropRefusal refusal(const WindowDrop::Placement& p) {
    EXPECT_TRUE(std::holds_alternative<DropRefusal>(p));
    // Falls back to an empty refusal when a point was returned, so the caller's comparison fails
    // with a readable difference instead of an exception.
    return std::holds_alternative<DropRefusal>(p) ? std::get<DropRefusal>(p) : DropRefusal{};
}

}  // namespace

TEST(WindowDropStroke, EllipsePointCounts) {
    EXPECT_NEAR(StrokeGeometry::perimeter(100, 100), 628.3185, 1e-3);
    // The sign of a radius does not matter for the length.
    EXPECT_NEAR(StrokeGeometry::perimeter(-100, 50), StrokeGeometry::perimeter(100, 50), 1e-12);
    EXPECT_EQ(StrokeGeometry::perimeter(0, 0), 0);

    auto dot = StrokeGeometry::ellipse(Point{5, 6}, 0, 0);
    // Even a zero radius gives 48 steps and a closing point, the smallest count.
    ASSERT_EQ(dot.size(), 49u);
    for (const Point& p : dot) EXPECT_EQ(p, (Point{5, 6}));
    auto circle = StrokeGeometry::ellipse(Point{200, 200}, 100, 100);
    // 158 steps and the closing point: along a perimeter of 628.3 that is just under 4 units a
    // step.
    ASSERT_EQ(circle.size(), 159u);
    EXPECT_EQ(circle.front(), (Point{300, 200}));
    EXPECT_EQ(circle.back(), circle.front());
    EXPECT_LT(circle[1].y, 200);  // runs up first
    // The count stops growing at 241 points, however large the ellipse.
    EXPECT_EQ(StrokeGeometry::ellipse(Point{0, 0}, 5000, 5000).size(), 241u);
    // A negative radius mirrors the path, so it starts on the left of the centre instead of the
    // right.
    auto mirrored = StrokeGeometry::ellipse(Point{0, 0}, -100, 100);
    EXPECT_EQ(mirrored.front(), (Point{-100, 0}));
    EXPECT_TRUE(StrokeGeometry::sizes.contains(3));
    EXPECT_TRUE(StrokeGeometry::sizes.contains(5000));
    EXPECT_FALSE(StrokeGeometry::sizes.contains(2.9));
}

TEST(WindowDropStroke, NonFiniteRadiiStayWithinThePointBounds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> radii[] = {{inf, 0}, {inf, inf}, {nan, 10}, {-inf, 5}};
    // An infinite or NaN length converted to an integer count is undefined behaviour in C++, so
    // the count has to be bounded before the conversion. Only the number of points is checked
    // here, not their coordinates.
    for (const auto& [rx, ry] : radii) {
        const auto points = StrokeGeometry::ellipse(Point{0, 0}, rx, ry);
        EXPECT_GE(points.size(), 49u) << rx << " " << ry;
        EXPECT_LE(points.size(), 241u) << rx << " " << ry;
    }
}

TEST(WindowDropStroke, RectangleCorners) {
    // The corners are given bottom right first, yet the path starts at the top left, runs
    // clockwise on screen and repeats its first point to close.
    EXPECT_EQ(StrokeGeometry::rectangle(Point{10, 20}, Point{0, 0}),
              (std::vector<Point>{{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}}));
}

TEST(WindowDropGeometry, IntersectAndUncovered) {
    // Rectangles that only share an edge do not intersect, so the result is empty and not a
    // rectangle of zero width.
    EXPECT_EQ(WindowDrop::intersect(Rect{0, 0, 10, 10}, Rect{10, 0, 5, 5}), std::nullopt);
    EXPECT_EQ(WindowDrop::intersect(Rect{0, 0, 10, 10}, Rect{5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
    Rect area{0, 0, 90, 30};
    EXPECT_EQ(WindowDrop::largestUncovered(area, {}), area);
    EXPECT_EQ(WindowDrop::largestUncovered(area, {Rect{-5, -5, 100, 100}}), std::nullopt);
    // The cover leaves 30 by 30 on both sides; on this tie the left piece is returned. In the next
    // case the right piece wins with a width of 40 against 20.
    EXPECT_EQ(WindowDrop::largestUncovered(area, {Rect{30, 0, 30, 30}}), (Rect{0, 0, 30, 30}));
    EXPECT_EQ(WindowDrop::largestUncovered(area, {Rect{20, 0, 30, 30}}), (Rect{50, 0, 40, 30}));
    // The two covers overlap in the corner. What remains runs from x 30 and y 20 to the far edges,
    // so 70 by 80.
    EXPECT_EQ(WindowDrop::largestUncovered(Rect{0, 0, 100, 100}, {Rect{0, 0, 100, 20}, Rect{0, 0, 30, 100}}),
              (Rect{30, 20, 70, 80}));
    EXPECT_EQ(WindowDrop::largestUncovered(Rect{0, 0, 0, 10}, {}), std::nullopt);
    EXPECT_EQ(WindowDrop::centre(Rect{10, 20, 30, 40}), (Point{25, 40}));
}

TEST(WindowDropGeometry, TopStripAndMinimumSide) {
    const Rect screen{0, 0, 2000, 2000};
    // A part at the top of the window is left out of the drop area. A height of 300 loses 90,
    // three tenths of it, while heights of 400 and 1000 lose 110.
    EXPECT_EQ(WindowDrop::dropArea(Rect{200, 0, 400, 300}, {}, screen), (Rect{200, 90, 400, 210}));
    EXPECT_EQ(WindowDrop::dropArea(Rect{200, 0, 400, 1000}, {}, screen), (Rect{200, 110, 400, 890}));
    // The uncovered strip is 39 wide here and 40 in the next case: 40 is enough to drop on, 39 is
    // not.
    EXPECT_EQ(WindowDrop::dropArea(Rect{0, 0, 200, 400}, {Rect{39, 0, 500, 1000}}, screen), std::nullopt);
    EXPECT_EQ(WindowDrop::dropArea(Rect{0, 0, 200, 400}, {Rect{40, 0, 500, 1000}}, screen), (Rect{0, 110, 40, 290}));
    EXPECT_EQ(WindowDrop::dropArea(Rect{3000, 0, 200, 400}, {}, screen), std::nullopt);
}

TEST(WindowDropGeometry, InFrontOrder) {
    EXPECT_TRUE(WindowDrop::inFront(ToviTesting::window({.number = 2, .app = "App2", .pid = 100, .frame = {}}),
                                    ToviTesting::window({.number = 3, .app = "App3", .pid = 100, .frame = {}})));
    EXPECT_FALSE(WindowDrop::inFront(ToviTesting::window({.number = 3, .app = "App3", .pid = 100, .frame = {}}),
                                     ToviTesting::window({.number = 2, .app = "App2", .pid = 100, .frame = {}})));
    // The order is strict, so a window is not in front of itself. Otherwise a smaller number is
    // nearer the front, and a floating window comes before an ordinary one whatever the numbers.
    EXPECT_FALSE(WindowDrop::inFront(ToviTesting::window({.number = 3, .app = "App3", .pid = 100, .frame = {}}),
                                     ToviTesting::window({.number = 3, .app = "App3", .pid = 100, .frame = {}})));
    EXPECT_TRUE(WindowDrop::inFront(
        ToviTesting::window({.number = 5, .app = "App5", .pid = 100, .frame = {}, .floating = true}),
        ToviTesting::window({.number = 2, .app = "App2", .pid = 100, .frame = {}})));
    EXPECT_FALSE(WindowDrop::inFront(
        ToviTesting::window({.number = 2, .app = "App2", .pid = 100, .frame = {}}),
        ToviTesting::window({.number = 5, .app = "App5", .pid = 100, .frame = {}, .floating = true})));
}

TEST(WindowDropPoint, DropsOnTheVisiblePart) {
    Observation o = desk();
    // Window 2 starts at y 100 and is 600 high. Taking 110 off the top moves the start to 210 and
    // leaves a height of 490.
    auto placed = WindowDrop::point(2, o);
    ASSERT_TRUE(std::holds_alternative<Point>(placed));
    // Area (800, 210, 500, 490) in points; its centre (1050, 455) at half size.
    EXPECT_EQ(std::get<Point>(placed), (Point{525, 227.5}));
}

// The first text of a refusal addresses the model, with window numbers and the step to send next.
// The second, person, is plain wording with the app's name.
TEST(WindowDropPoint, RefusalsInOrderOfChecking) {
    Observation o = desk();
    EXPECT_EQ(refusal(WindowDrop::point(9, o)),
              (DropRefusal{"there is no window w9 on the Windows line; use a number from it.",
                           "there is no window 9 on the screen"}));
    EXPECT_EQ(refusal(WindowDrop::point(1, o)),
              (DropRefusal{"w1 is the window in front: drop on one of its listed elements, {\"id\":7}.",
                           "that window is the one in front"}));
    EXPECT_EQ(refusal(WindowDrop::point(4, o)),
              (DropRefusal{"w4 is on another display, and Lanternfly drops only onto a window on the display it looks "
                           "at. Tell the person in a few words.",
                           "the App4 window is on another display"}));
    EXPECT_EQ(refusal(WindowDrop::point(3, o)),
              (DropRefusal{"no part of w3 big enough to drop on is visible: the windows in front of it cover it. Send "
                           "{\"do\":\"window\",\"verb\":\"left_half\"} alone first (it moves the window in front "
                           "aside), then the same drag.",
                           "the App3 window is hidden behind other windows"}));

    // A floating window with a larger number covers an ordinary one.
    Observation floating = desk();
    // This frame spans 700 to 1440 by 0 to 900 and so encloses window 2. desk() builds a new
    // observation on each call, which keeps the addition away from the checks above.
    floating.windows.push_back(ToviTesting::window(
        {.number = 7, .app = "App7", .pid = 100, .frame = Rect{700, 0, 740, 900}, .floating = true}));
    EXPECT_EQ(refusal(WindowDrop::point(2, floating)).person, "the App2 window is hidden behind other windows");
}

TEST(WindowDropPoint, EdgeStripsKeepDropsOffTheDock) {
    Observation o;
    // With an identity map, display points and picture points are the same, so the expected point
    // needs no scaling.
    o.map = ScreenMap::identity(1000, 800);
    // Window 1 is there to be the one in front, since dropping on that one is refused. For window
    // 2 the strips of 96 at left and right cancel out, so x stays 500; y is halfway between 110
    // and 704, which is 407.
    o.windows = {
        ToviTesting::window({.number = 1, .app = "App1", .pid = 100, .frame = Rect{0, 0, 10, 10}, .front = true}),
        ToviTesting::window({.number = 2, .app = "App2", .pid = 100, .frame = Rect{0, 0, 1000, 800}})};
    // Usable screen (96, 0, 808, 704); the window loses its top 110 points.
    EXPECT_EQ(std::get<Point>(WindowDrop::point(2, o)), (Point{500, 407}));
}

TEST(WindowDropReverse, FindsTheWindowOfADropPoint) {
    Observation o = desk();
    // The lookup returns a pointer into the observation, so the same window object is expected and
    // not merely an equal one.
    EXPECT_EQ(WindowDrop::window(Point{525, 227.5}, o), o.window(2));
    EXPECT_EQ(WindowDrop::window(Point{526, 228.5}, o), o.window(2));
    // Window 2 contains this point, yet nothing is found: the lookup matches the window's own drop
    // point with a small tolerance and is not a hit test. One unit off on both axes still matches,
    // two units on one axis do not.
    EXPECT_EQ(WindowDrop::window(Point{527, 227.5}, o), nullptr);
    EXPECT_EQ(WindowDrop::window(Point{200, 150}, o), nullptr);  // inside the front window only
}
