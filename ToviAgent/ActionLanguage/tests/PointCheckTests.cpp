// Which points of an action are used, which are grounded by the listing,
// and the refusal for a guessed one.
#include "ToviAgent/ActionLanguage/PointCheck.h"

#include "ToviAgent/ActionLanguage/tests/ActionCodecTests.h"
#include "ToviCore/Actions/WindowDrop.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;
using ToviAgent::PointCheck::Use;

namespace {

Target pt(double x, double y) { return Target::point(x, y); }

// A closed ring of five points: along the top first, then round through the bottom right and
// bottom left, ending on a copy of the start. `rectangleCorners` refuses a ring that sets off down
// a side, so the order here matters.
std::vector<Target> rectangle(double l, double t, double r, double b) {
    return {pt(l, t), pt(r, t), pt(r, b), pt(l, b), pt(l, t)};
}

// The look with one more element that covers the whole picture.
Observation coveredLook() {
    Observation o = look();
    // No frame of the plain look holds 640,700, but this one does. That lets a test tell a point
    // inside something small from one inside an element that covers everything.
    o.elements.push_back(
        element({.id = 90, .role = "group", .label = "", .frame = Rect{0, 0, 1280, 800}, .enabled = false}));
    return o;
}

}  // namespace

TEST(PointCheck, PointsAndTheirUses) {
    using Uses = std::vector<PointCheck::PointUse>;
    struct Case {
        Action action;
        Uses want;
    };
    std::vector<Target> shape;
    // Steps 0 to 3 give (0,0), (10,0), (0,10), (10,10) and then repeat, so 32 points zigzag over
    // the corners of a square. The closing copy makes 33, enough to count as one shape, and the
    // table expects its centre (5,5) in place of the separate points.
    for (int i = 0; i < 32; ++i) shape.push_back(pt(i % 2 ? 10 : 0, i % 4 < 2 ? 0 : 10));
    shape.push_back(shape.front());
    // Element targets add nothing, even between two points of a stroke, and the other points keep
    // their order. The two ends of a drag get different uses, so they can be judged by different
    // rules. A capture rectangle has coordinates but yields no point.
    const std::vector<Case> cases = {
        {Action::Click{pt(1, 2)}, {{{1, 2}, Use::inside}}},
        {Action::Click{Target::element(3)}, {}},
        {Action::Hover{pt(1, 2)}, {{{1, 2}, Use::inside}}},
        {Action::HoldPress{pt(1, 2), 500}, {{{1, 2}, Use::inside}}},
        {Action::Scroll{pt(1, 2), 0, 3}, {{{1, 2}, Use::inside}}},
        {Action::Scroll{std::nullopt, 0, 3}, {}},
        {Action::Read{pt(1, 2)}, {{{1, 2}, Use::inside}}},
        {Action::Type{"x", pt(1, 2)}, {{{1, 2}, Use::inside}}},
        {Action::Type{"x"}, {}},
        {Action::Drag{pt(1, 2), pt(3, 4)}, {{{1, 2}, Use::grab}, {{3, 4}, Use::drop}}},
        {Action::Drag{Target::element(12), pt(3, 4)}, {{{3, 4}, Use::drop}}},
        {Action::Stroke{{pt(1, 2), Target::element(7), pt(3, 4)}, {}}, {{{1, 2}, Use::inside}, {{3, 4}, Use::inside}}},
        {Action::Stroke{shape, {}}, {{{5, 5}, Use::inside}}},
        {Action::Key{"cmd+s", 1}, {}},
        {Action::Capture{ToviCore::CaptureArea::rect(Rect{1, 2, 3, 4})}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ActionCodec::brief(c.action));
        EXPECT_EQ(PointCheck::points(c.action), c.want);
    }
}

TEST(PointCheck, RectangleCornersAndKnownPoints) {
    EXPECT_EQ(PointCheck::rectangleCorners(rectangle(100, 100, 200, 200)),
              (std::vector<Point>{{100, 100}, {200, 100}, {200, 200}, {100, 200}}));
    // Starting along a side edge, unclosed, or with an element among the corners: none.
    EXPECT_FALSE(PointCheck::rectangleCorners({pt(100, 100), pt(100, 200), pt(200, 200), pt(200, 100), pt(100, 100)}));
    auto open = rectangle(100, 100, 200, 200);
    open.back() = pt(100, 101);
    EXPECT_FALSE(PointCheck::rectangleCorners(open));
    auto withElement = rectangle(100, 100, 200, 200);
    // The element replaces the corner (200,200). Its own place cannot be looked up, since the call
    // is given no look.
    withElement[2] = Target::element(4);
    EXPECT_FALSE(PointCheck::rectangleCorners(withElement));
    EXPECT_FALSE(PointCheck::rectangleCorners({pt(1, 1), pt(1, 1)}));

    const Action rect = Action::Stroke{rectangle(100, 100, 200, 200), {}};
    // Opposite corners already known: nothing to check.
    EXPECT_TRUE(PointCheck::unfound(rect, {{100, 100}, {200, 200}}).empty());
    // The other diagonal, with one corner slightly off: 200.4,99.6 is 0.4 away from 200,100 on
    // each axis and still counts as that corner.
    EXPECT_TRUE(PointCheck::unfound(rect, {{200.4, 99.6}, {100, 200}}).empty());
    // Neighbouring corners are not enough; the known ones drop out.
    EXPECT_EQ(PointCheck::unfound(rect, {{100, 100}, {200, 100}}), (std::vector<Point>{{200, 200}, {100, 200}}));
    // The same point means within half a pixel on both axes.
    const Action click = Action::Click{pt(10, 10)};
    EXPECT_TRUE(PointCheck::unfound(click, {{10.49, 9.51}}).empty());
    // A difference of exactly 0.5 on one axis is already too much, though y matches: the limit
    // itself is excluded.
    EXPECT_EQ(PointCheck::unfound(click, {{10.5, 10}}), (std::vector<Point>{{10, 10}}));
    // `unfoundUses` keeps the use beside the point. The grab at 1,2 is known and drops out, and
    // the rest still says that 3,4 is a drop.
    EXPECT_EQ(PointCheck::unfoundUses(Action::Drag{pt(1, 2), pt(3, 4)}, {{1, 2}}),
              (std::vector<PointCheck::PointUse>{{{3, 4}, Use::drop}}));
}

// `composed` is the wider answer: the point is explained by a column crossing a row, or by lying
// on or between elements of one line. `cell` asks for the crossing, so in this table it is never
// true without `composed`.
TEST(PointCheck, ComposedAndCellPoints) {
    const Observation o = look();
    struct Case {
        Point p;
        bool composed;
        bool cell;
    };
    // Centres: Date (512,300), Size (612,300), Invoice 12 (350,510), Invoice 13 (350,550), Save (140,210).
    for (const auto& c : std::vector<Case>{
             {{512, 510}, true, true},      // the Date column crosses the Invoice 12 row
             {{613.5, 511.9}, true, true},  // within 2 on both axes
             {{512, 300}, true, false},     // the Date cell itself
             {{560, 300}, true, false},     // between Date and Size on their row, and on it
             {{512, 700}, false, false},    // a column but no row
             {{350, 530}, true, false},     // between the two invoices in their column
             {{350, 700}, false, false},
             {{1000, 700}, false, false},
         }) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(PointCheck::composed(c.p, o), c.composed);
        EXPECT_EQ(PointCheck::cellPoint(c.p, o), c.cell);
    }
    // Two elements in one column make a cell even when the row is one of them.
    Observation column = look();
    column.elements = {
        element({.id = 1, .role = "cell", .label = "A", .frame = Rect{0, 0, 20, 20}, .enabled = false}),
        element({.id = 2, .role = "cell", .label = "B", .frame = Rect{0, 40, 20, 20}, .enabled = false})};
    EXPECT_TRUE(PointCheck::cellPoint({10, 30}, column) == false);  // no row
    // The centre of C is (110,30), which supplies the missing row: 10,30 is now where the column
    // of A and B meets the row of C.
    column.elements.push_back(
        element({.id = 3, .role = "cell", .label = "C", .frame = Rect{100, 20, 20, 20}, .enabled = false}));
    EXPECT_TRUE(PointCheck::cellPoint({10, 30}, column));
    EXPECT_FALSE(PointCheck::cellPoint({10, 30}, Observation{}));
    // Centres more than 120 apart explain nothing between them.
    Observation far = look();
    far.elements = {element({.id = 1, .role = "cell", .label = "A", .frame = Rect{0, 0, 20, 20}, .enabled = false}),
                    element({.id = 2, .role = "cell", .label = "B", .frame = Rect{200, 0, 20, 20}, .enabled = false})};
    // The centres are (10,10) and (210,10), 200 apart, so a point on the line between them stays
    // unexplained. Date and Size in the table above are 100 apart and do explain one.
    EXPECT_FALSE(PointCheck::composed({100, 10}, far));
}

TEST(PointCheck, BlindPoints) {
    const Observation plain = look();
    const Observation covered = coveredLook();
    // Computed from the look and not written as numbers, so the case follows the windows if they
    // move. `std::get` throws when the result holds no point, which ends the test here.
    const Point drop = std::get<Point>(ToviCore::WindowDrop::point(2, plain));
    struct Case {
        const char* name;
        Action action;
        const Observation* look;
        bool sawPicture;
        std::vector<Point> except;
        std::optional<Point> want;
    };
    // The spot 640,700 comes back to show what grounds it: a shown picture or a known point does,
    // while the full-window frame does so for a grab but not for a click. A stroke with two blind
    // points returns the first.
    const std::vector<Case> cases = {
        {"inside a small listed frame", Action::Click{pt(120, 210)}, &covered, false, {}, std::nullopt},
        {"inside only a full-window element", Action::Click{pt(640, 700)}, &covered, false, {}, Point{640, 700}},
        {"a picture was shown", Action::Click{pt(640, 700)}, &covered, true, {}, std::nullopt},
        {"a known point", Action::Click{pt(640, 700)}, &covered, false, {{640, 700}}, std::nullopt},
        {"an element target", Action::Click{Target::element(12)}, &plain, false, {}, std::nullopt},
        {"grab anywhere in a frame", Action::Drag{pt(640, 700), pt(120, 210)}, &covered, false, {}, std::nullopt},
        {"grab outside every frame", Action::Drag{pt(640, 700), pt(120, 210)}, &plain, false, {}, Point{640, 700}},
        {"drop on a composed cell", Action::Drag{Target::element(12), pt(512, 510)}, &plain, false, {}, std::nullopt},
        {"drop on another window",
         Action::Drag{Target::element(12), Target::point(drop)},
         &plain,
         false,
         {},
         std::nullopt},
        {"drop off every window",
         Action::Drag{Target::element(12), pt(1000, 750)},
         &plain,
         false,
         {},
         Point{1000, 750}},
        {"first ungrounded stroke point",
         Action::Stroke{{pt(120, 210), pt(640, 700), pt(900, 700)}, {}},
         &covered,
         false,
         {},
         Point{640, 700}},
        {"a rectangle whose corners are known",
         Action::Stroke{rectangle(600, 600, 700, 700), {}},
         &covered,
         false,
         {{600, 600}, {700, 700}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointCheck::blindPoint(c.action, *c.look, c.sawPicture, c.except), c.want);
    }
}

TEST(PointCheck, Refusal) {
    // The point passed below is 640.5,-2.5, and halves are rounded away from zero, to 641 and -3.
    const std::string head =
        "not run: nothing listed is at 641,-3 and no picture of this screen was shown, so it is a guess. ";
    const std::string advice =
        "Use a listed element's id, an app's name with open, or a window's number with switch_window (a drag onto "
        "another window ends at {\"window\":2}). If the request does not say which app or element, ask (alone)";
    EXPECT_EQ(PointCheck::refusal({640.5, -2.5}, false, false), head + advice + ".");
    EXPECT_EQ(PointCheck::refusal({640.5, -2.5}, false, true), head + advice + "; or look to get a picture first.");
    // A repeat replaces the whole advice, including the offer of a look that the third argument
    // would otherwise add.
    EXPECT_EQ(PointCheck::refusal({640.5, -2.5}, true, true),
              head +
                  "It was refused before: do not send this point again. Tell the person in a few words what is in "
                  "the way.");
    // Extreme input still gives a readable sentence: 1e12 is cut to 1000000000 and NaN becomes 0.
    // The 45 characters compared end just after the coordinates.
    EXPECT_EQ(PointCheck::refusal({1e12, std::nan("")}, true, false).substr(0, 45),
              "not run: nothing listed is at 1000000000,0 an");
}
