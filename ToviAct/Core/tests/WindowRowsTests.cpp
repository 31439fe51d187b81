// The pure window rules: tables of window lists and what each rule answers.
#include <gtest/gtest.h>

#include "ToviAct/Core/WindowRows.h"

namespace ToviAct {
namespace {

using ElementWindowCheck::Row;
using ToviCore::Point;
using ToviCore::Rect;
using ToviCore::WindowVerb;

// Serves as the display list in this file. Its size equals the whole frame and the full-size
// overlays below, so a row with these bounds covers a display completely.
const std::vector<Rect> oneDisplay{{0, 0, 1440, 900}};

// Rows run front to back, so what decides is the part of the list before the wanted window. A
// missing window id or an id that is not listed is answered first, and a floating layer ends the
// question with OnTop.
TEST(ElementWindowCheck, DecidesFromTheRowsInFront) {
    const Row front{.pid = 1, .id = 10, .bounds = {0, 0, 400, 400}};
    const Row back{.pid = 1, .id = 11, .bounds = {100, 100, 400, 400}};
    const Row panel{.pid = 1, .id = 12, .layer = 3, .bounds = {100, 100, 400, 400}};
    const Row other{.pid = 2, .id = 13, .bounds = {0, 0, 900, 900}};
    const Row faint{.pid = 1, .id = 14, .bounds = {0, 0, 400, 400}, .alpha = 0.01};
    // Leaves out 12, the floating panel. An empty optional in its place means the set was not
    // known, which is a different answer from a set that lacks the front window.
    const std::set<std::uint32_t> standard{10, 11};
    using D = ElementWindowCheck::Decision;
    struct Case {
        const char* name;
        std::optional<std::uint32_t> window;
        std::optional<Point> point;
        std::vector<Row> rows;
        std::optional<std::set<std::uint32_t>> standard;
        D want;
    };
    // front spans 0 to 400 and back spans 100 to 500 on both axes. So (150, 150) lies in both,
    // (450, 450) lies in back alone, and x = 400 is already outside front because the right edge
    // does not belong to a rectangle.
    const std::vector<Case> cases{
        {"no window", {}, {}, {front, back}, standard, ElementWindowCheck::Unknown{}},
        {"not listed", 99, {}, {front, back}, standard, ElementWindowCheck::OffScreen{}},
        {"a floating panel is not judged", 12, {}, {front, panel}, standard, ElementWindowCheck::OnTop{}},
        {"front standard window at the point",
         11,
         Point{150, 150},
         {front, back},
         standard,
         ElementWindowCheck::Behind{10}},
        {"front window not standard",
         11,
         Point{150, 150},
         {front, back},
         std::set<std::uint32_t>{11},
         ElementWindowCheck::OnTop{}},
        {"standard windows unknown",
         11,
         Point{150, 150},
         {front, back},
         std::nullopt,
         ElementWindowCheck::NeedsWindows{}},
        {"the front window misses the point",
         11,
         Point{450, 450},
         {front, back},
         standard,
         ElementWindowCheck::OnTop{}},
        {"right edge is exclusive", 11, Point{400, 150}, {front, back}, standard, ElementWindowCheck::OnTop{}},
        {"without a point every window in front counts",
         11,
         {},
         {front, back},
         standard,
         ElementWindowCheck::Behind{10}},
        {"other apps and faint windows do not count",
         11,
         Point{150, 150},
         {other, faint, back},
         standard,
         ElementWindowCheck::OnTop{}},
        {"already in front", 10, Point{150, 150}, {front, back}, standard, ElementWindowCheck::OnTop{}},
    };
    // The name goes into the failure text, since every case reports from this same line.
    for (const auto& c : cases)
        EXPECT_EQ(ElementWindowCheck::decide(c.window, c.point, c.rows, c.standard), c.want) << c.name;
}

// Each case changes one or two properties of a window that counts, so a failure points at the
// property that was misjudged.
TEST(TopWindowRule, WhichWindowsCover) {
    const Rect normal{0, 0, 300, 300}, whole{0, 0, 1440, 900};
    struct Case {
        const char* name;
        std::int32_t pid;
        std::int64_t layer;
        double alpha;
        Rect frame;
        bool passThrough;
        bool want;
    };
    // The call below passes 7 as the program's own pid, which is why the pid 7 row does not count.
    // Pass-through excuses a window just when it fills a display and sits above layer 0: the small
    // overlay at layer 25 still counts, and so does the full-size one at layer 0.
    const std::vector<Case> cases{
        {"an ordinary window", 2, 0, 1, normal, false, true},
        {"transparent", 2, 0, 0, normal, false, false},
        {"layer 1000", 2, 1000, 1, normal, false, false},
        {"a negative layer is very high", 2, -20, 1, normal, false, false},
        {"the program's own", 7, 0, 1, normal, false, false},
        {"no size", 2, 0, 1, Rect{0, 0, 0, 10}, false, false},
        {"a floating panel", 2, 3, 1, normal, false, true},
        {"a small pass-through overlay", 2, 25, 1, normal, true, true},
        {"a pass-through overlay over the display", 2, 25, 1, whole, true, false},
        {"a pass-through row at layer 0", 2, 0, 1, whole, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TopWindowRule::counts(c.pid, c.layer, c.alpha, c.frame, 7, oneDisplay, c.passThrough), c.want)
            << c.name;
}

// The point is the middle of the widest free part below a strip at the window's top. For a window
// 400 wide and 300 high, x is 200, and y is the middle of 90 to 300, which is 195.
TEST(WindowDropCheck, DropPointsBelowTheTopStrip) {
    const Rect screen{0, 0, 1440, 900};
    // Fixes everything except the rows: the target is window 20 of pid 2, pid 99 stands for the
    // window server and pid 98 owns pass-through windows. A test that needs another value changes
    // the returned struct before asking.
    auto where = [&](std::vector<Row> rows) {
        return WindowDropCheck::Where{.windowID = 20,
                                      .pid = 2,
                                      .rows = std::move(rows),
                                      .screen = screen,
                                      .screenPID = 99,
                                      .displays = oneDisplay,
                                      .passThrough = {98}};
    };
    // 300 high: a 90-point strip; 500 high: 110.
    EXPECT_EQ(WindowDropCheck::point(where({{.pid = 2, .id = 20, .bounds = {0, 0, 400, 300}}})), (Point{200, 195}));
    // The free part runs from 110 to 500, and its middle is 305.
    EXPECT_EQ(WindowDropCheck::point(where({{.pid = 2, .id = 20, .bounds = {0, 0, 400, 500}}})), (Point{200, 305}));
    // By pid when no id is given.
    auto byPID =
        where({{.pid = 3, .id = 5, .bounds = {500, 0, 100, 100}}, {.pid = 2, .id = 20, .bounds = {0, 0, 400, 300}}});
    // Zero means no id, so the row is found by pid 2 even though a row of pid 3 comes first. That
    // row starts at x = 500, clear of the target, so the point is the same as before.
    byPID.windowID = 0;
    EXPECT_EQ(WindowDropCheck::point(byPID), (Point{200, 195}));
    // An id that was given must match. Window 21 has the right pid but is not taken in place of
    // window 20.
    EXPECT_EQ(WindowDropCheck::point(where({{.pid = 2, .id = 21, .bounds = {0, 0, 400, 300}}})), std::nullopt);
    // A window in front leaves 39 points: no drop point; 40 passes.
    const Row target{.pid = 2, .id = 20, .bounds = {0, 0, 400, 300}};
    // The covering window starts at x = 39 and reaches past the target's right edge, so just the
    // columns 0 to 39 stay free.
    EXPECT_EQ(WindowDropCheck::point(where({{.pid = 3, .id = 1, .bounds = {39, 0, 500, 900}}, target})), std::nullopt);
    // One more free column is enough, and x is then the middle of 0 to 40, not of the whole
    // window.
    EXPECT_EQ(WindowDropCheck::point(where({{.pid = 3, .id = 1, .bounds = {40, 0, 500, 900}}, target})),
              (Point{20, 195}));
    // Rows of the window server, transparent rows and full-display pass-through overlays do not cover.
    EXPECT_EQ(WindowDropCheck::point(where({{.pid = 99, .id = 1, .bounds = screen},
                                            {.pid = 3, .id = 2, .bounds = screen, .alpha = 0},
                                            {.pid = 98, .id = 3, .layer = 20, .bounds = screen},
                                            target})),
              (Point{200, 195}));
    // A pass-through row at layer 0 covers.
    EXPECT_EQ(WindowDropCheck::point(where({{.pid = 98, .id = 3, .bounds = screen}, target})), std::nullopt);
    // Off the screen rectangle.
    auto off = where({target});
    // This screen ends at y = 50, while the strip of the 300-high target reaches down to 90, so no
    // part of the window is both on the screen and below the strip.
    off.screen = {0, 0, 100, 50};
    EXPECT_EQ(WindowDropCheck::point(off), std::nullopt);
}

// Compares the window found live at the drop point with the one that was meant to take the drop.
// An empty result lets the drop go on; a text both refuses it and says what was in the way.
TEST(WindowDropCheck, RefusalNamesWhatIsOnTop) {
    ToviCore::ScreenWindow window;
    window.number = 3;
    window.app = "Finder";
    window.pid = 2;
    window.windowID = 20;
    using L = WindowDropCheck::Live;
    // The Dock flag is decided first: the live window here is the right one, with pid 2 and id 20,
    // and the drop is still refused.
    EXPECT_EQ(WindowDropCheck::refusal(L{2, 20}, "Finder", true, window),
              "the drop point for w3 is on the Dock; nothing was dropped");
    EXPECT_EQ(WindowDropCheck::refusal(L{2, 20}, "Finder", false, window), std::nullopt);
    // The pid matches but the id does not, so another window of the same app counts as being in
    // the way.
    EXPECT_EQ(WindowDropCheck::refusal(L{2, 21}, "Finder", false, window),
              "Finder's window is on top where Finder's window w3 was to take the drop; nothing was dropped");
    // Without an app name the text falls back to "another app's window" and does not leave a gap.
    EXPECT_EQ(WindowDropCheck::refusal(L{5, 20}, std::nullopt, false, window),
              "another app's window is on top where Finder's window w3 was to take the drop; nothing was dropped");
    // No live window at all is a refusal too, with its own wording.
    EXPECT_EQ(WindowDropCheck::refusal(std::nullopt, std::nullopt, false, window),
              "nothing is on top where Finder's window w3 was to take the drop; nothing was dropped");
    window.windowID = 0;  // unknown: any window of the app takes it
    EXPECT_EQ(WindowDropCheck::refusal(L{2, 21}, "Finder", false, window), std::nullopt);
}

// Walks the rows from the front to the first one that can catch the point. The answer is true when
// that row belongs to pid 7 and its bounds match a clickable rectangle.
TEST(OwnWindowObstruction, OwnClickableWindowsCatchThePoint) {
    const Rect panel{100, 100, 200, 200};
    const Row own{.pid = 7, .id = 1, .bounds = panel};
    const Row ownNoClicks{.pid = 7, .id = 2, .bounds = {0, 0, 500, 500}};
    const Row overlay{.pid = 3, .id = 3, .layer = 25, .bounds = {0, 0, 1440, 900}};
    const Row app{.pid = 3, .id = 4, .bounds = {0, 0, 500, 500}};
    // Differs from the panel's bounds by one or two points on each value and must still match it,
    // so the comparison has a small tolerance. The rectangle starting at 104, four points off, is
    // beyond it.
    const std::vector<Rect> clickable{{101, 99, 201, 198}};
    const Point at{150, 150};
    EXPECT_TRUE(OwnWindowObstruction::obstructed({own, app}, at, 7, clickable, oneDisplay));
    // Neither row in front stops the search: the overlay fills the display at a high layer, and
    // the program's own 500 by 500 window matches no clickable rectangle.
    EXPECT_TRUE(OwnWindowObstruction::obstructed({overlay, ownNoClicks, own}, at, 7, clickable, oneDisplay));
    // The other app's window is in front at the point and takes the click before the panel could.
    EXPECT_FALSE(OwnWindowObstruction::obstructed({app, own}, at, 7, clickable, oneDisplay));
    EXPECT_FALSE(OwnWindowObstruction::obstructed({own}, Point{300, 150}, 7, clickable, oneDisplay));  // right edge
    EXPECT_FALSE(OwnWindowObstruction::obstructed({own}, at, 7, std::vector<Rect>{{104, 100, 200, 200}}, oneDisplay));
    // An unknown clickable list gives the same answer as an empty one: no obstruction is reported.
    EXPECT_FALSE(OwnWindowObstruction::obstructed({own}, at, 7, std::nullopt, oneDisplay));
    EXPECT_FALSE(OwnWindowObstruction::obstructed({own}, at, 7, std::vector<Rect>{}, oneDisplay));
    EXPECT_FALSE(OwnWindowObstruction::obstructed({}, at, 7, clickable, oneDisplay));
}

// Works out a target frame from the current frame and the visible one. Verbs that are not a matter
// of placing a frame give an empty result.
TEST(WindowMath, FramesOfTheVerbs) {
    const Rect visible{0, 25, 1440, 875};
    struct Case {
        WindowVerb verb;
        Rect current;
        Rect visible;
        std::optional<Rect> want;
    };
    // Centring also shrinks: 2000 by 1500 is cut to the 1440 by 900 that is visible. For the
    // halves, 1441 / 2 is rounded down to 720, and the right half starts at 1441 - 720 = 721, so
    // both are equally wide and one column between them stays free.
    const std::vector<Case> cases{
        {WindowVerb::center, {0, 0, 2000, 1500}, {0, 0, 1440, 900}, Rect{0, 0, 1440, 900}},
        {WindowVerb::center, {5, 5, 401, 300}, visible, Rect{520, 313, 401, 300}},  // 519.5 and 312.5 round away
        {WindowVerb::leftHalf, {5, 5, 10, 10}, {0, 25, 1441, 875}, Rect{0, 25, 720, 875}},
        {WindowVerb::rightHalf, {5, 5, 10, 10}, {0, 25, 1441, 875}, Rect{721, 25, 720, 875}},
        {WindowVerb::maximize, {5, 5, 10, 10}, visible, visible},
        {WindowVerb::minimize, {5, 5, 10, 10}, visible, std::nullopt},
        {WindowVerb::zoom, {5, 5, 10, 10}, visible, std::nullopt},
        {WindowVerb::fullscreen, {5, 5, 10, 10}, visible, std::nullopt},
        {WindowVerb::close, {5, 5, 10, 10}, visible, std::nullopt},
    };
    // The verb is printed as its number, which is enough to find the failing case in the table.
    for (const auto& c : cases)
        EXPECT_EQ(WindowMath::frame(c.verb, c.current, c.visible), c.want) << static_cast<int>(c.verb);
}

// A window counts as visible when it belongs to the pid, lies in layers 0 to 19, is at least 40
// points on each side and is not nearly transparent. The first line sits on two of these limits,
// and the lines after it each break one condition.
TEST(ReopenDecision, AnAppWithoutAVisibleWindow) {
    EXPECT_TRUE(ReopenDecision::hasVisibleWindow(2, {{.pid = 2, .layer = 19, .bounds = {0, 0, 40, 40}}}));
    EXPECT_FALSE(ReopenDecision::hasVisibleWindow(2, {{.pid = 2, .layer = 20, .bounds = {0, 0, 40, 40}}}));
    EXPECT_FALSE(ReopenDecision::hasVisibleWindow(2, {{.pid = 2, .layer = -20, .bounds = {0, 0, 400, 400}}}));
    EXPECT_FALSE(ReopenDecision::hasVisibleWindow(2, {{.pid = 2, .bounds = {0, 0, 39, 400}}}));
    EXPECT_FALSE(ReopenDecision::hasVisibleWindow(2, {{.pid = 2, .bounds = {0, 0, 400, 400}, .alpha = 0.01}}));
    EXPECT_FALSE(ReopenDecision::hasVisibleWindow(2, {{.pid = 3, .bounds = {0, 0, 400, 400}}}));

    // The one combination that reopens. Each line below changes a single argument, which shows
    // that every condition is needed.
    EXPECT_TRUE(ReopenDecision::shouldReopen(false, true, false, true, 0));
    EXPECT_FALSE(ReopenDecision::shouldReopen(true, true, false, true, 0));
    EXPECT_FALSE(ReopenDecision::shouldReopen(false, false, false, true, 0));
    EXPECT_FALSE(ReopenDecision::shouldReopen(false, true, true, true, 0));
    EXPECT_FALSE(ReopenDecision::shouldReopen(false, true, false, false, 0));
    // An unknown count blocks the reopening just as a count of 1 does; only a known zero allows
    // it.
    EXPECT_FALSE(ReopenDecision::shouldReopen(false, true, false, true, std::nullopt));
    EXPECT_FALSE(ReopenDecision::shouldReopen(false, true, false, true, 1));
}

}  // namespace
}  // namespace ToviAct
