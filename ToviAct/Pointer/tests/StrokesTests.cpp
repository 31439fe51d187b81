// The stroke verb on the simulated desktop, through perform: the path a
// canvas keeps and the events in the record, modifiers held around it, the
// background way for precise controls only, the program's own bar, and
// every way a stroke ends early leaving no button down and the button
// lifted where the stroke was, not dragged back to its start.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToviAct/Core/KeyCodes.h"
#include "ToviCore/Support/Numbers.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::Target;
namespace P = ToviPlatform;
using KeyCodes::cmdFlag;
using KeyCodes::fnFlag;
using KeyCodes::optionFlag;
using KeyCodes::shiftFlag;

// The pointer scene with Freeform's board in front (its canvas keeps the
// strokes) and a slider on the board's window.
ToviSim::Scene strokeScene() {
    // The board is added to the scene as a reference, so the slider put on its front window is in
    // the scene that is returned. The slider starts at 50 and spans x 800 to 1000, away from the
    // canvas points around 300,300, so one window offers both kinds of target.
    auto scene = Testing::pointerScene();
    auto& board = ToviSim::Library::addSketchBoard(scene);
    board.windows.front().add(
        ToviSim::NodeSpec::slider("level", 50).withKey("level").withFrame(P::makeRect(800, 108, 200, 20)));
    return scene;
}

// Member order matters here: look is taken from desk while the fixture is being built, so desk has
// to be declared before it. The token is a plain member so that a test can swap in a new one
// between strokes.
struct StrokeDesk : ::testing::Test {
    ActDesk desk{strokeScene()};
    ToviCore::Observation look = desk.look();
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();

    // Turns desktop points into pixel targets of the fixture's look, the same look that stroke
    // hands to perform, so both speak of one picture.
    [[nodiscard]] std::vector<Target> at(const std::vector<P::Point>& points) const {
        std::vector<Target> out;
        for (const auto& p : points) out.push_back(Testing::pixelOf(look, p.x, p.y));
        return out;
    }
    // Runs the stroke on the desk's virtual clock, driven in steps of 0.001 s, which is why the
    // timing checks on drags allow a millisecond of slack.
    ToviCore::ActionResult stroke(std::vector<Target> points, std::vector<std::string> modifiers = {}) {
        return desk.onVirtualTime(
            [&] {
                return desk.actuator->perform(Action::Stroke{points, modifiers}, &look, token);
            },
            0.001);
    }
};

TEST_F(StrokeDesk, DrawsThroughThePointsInOrderAndPutsThePointerBack) {
    // Parks the pointer somewhere off the path first, so that the closing move back to 50,60 can
    // be told apart from the stroke's own events.
    desk.sim->person().moveMouse({50, 60});
    const auto result = stroke(at({{300, 300}, {460, 300}, {460, 450}}));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "hid-events");
    EXPECT_EQ(result.message,
              "drew a stroke through 3 points from 300,300 to 460,450; what it did is not known until the next look");
    ASSERT_TRUE(result.point);
    EXPECT_EQ(result.point->x, 460);
    EXPECT_EQ(result.point->y, 450);

    const auto strokes = desk.sim->strokes("freeform.canvas");
    ASSERT_EQ(strokes.size(), 1u);
    const auto& drawn = strokes.front().points;
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), (P::Point{300, 300}));
    EXPECT_EQ(drawn.back(), (P::Point{460, 450}));
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), P::Point{460, 300}), drawn.end()) << "through the corner";
    // Neighbouring points may be at most 4 apart, the corner included; the tiny extra absorbs
    // rounding in hypot.
    for (std::size_t i = 1; i < drawn.size(); ++i)
        EXPECT_LE(std::hypot(drawn[i].x - drawn[i - 1].x, drawn[i].y - drawn[i - 1].y), 4 + 1e-9);

    const auto events = Testing::timedMouseEvents(*desk.sim);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[0].event, "move@300,300");
    EXPECT_EQ(events[1].event, "down@300,300/1");
    // The button goes down 30 ms after the move, and the first drag waits 40 ms more; from then on
    // drags follow at 120 a second, about 8.33 ms apart.
    EXPECT_NEAR(events[1].ms - events[0].ms, 30, 1e-6);
    EXPECT_NEAR(events[2].ms - events[1].ms, 40, 1e-6) << "the first drag";
    EXPECT_NEAR(events[3].ms - events[2].ms, 1000.0 / 120, 1) << "within the driver's step of 1 ms";
    // Both "down" and "drag" words begin with d, so the one down is in the count. The first leg is
    // 160 / 4 = 40 drags, the second 150 / 4 = 37.5, rounded up to 38 slightly shorter ones: 79 in
    // all.
    const auto drags = std::count_if(events.begin(), events.end(), [](const auto& e) { return e.event[0] == 'd'; });
    EXPECT_EQ(drags, 1 + 40 + 38) << "the down, then 160 and 150 points in steps of at most 4";
    // Counted from the end: the last event is the move back, the one before it the release, and
    // the one before that the final drag, 30 ms earlier.
    const auto& up = events[events.size() - 2];
    EXPECT_EQ(up.event, "up@460,450/1");
    EXPECT_NEAR(up.ms - events[events.size() - 3].ms, 30, 1e-6);
    EXPECT_EQ(events.back().event, "move@50,60") << "the pointer goes back";
    EXPECT_TRUE(desk.keyEvents().empty()) << "no modifier";
    // The mark that a button is to be lifted in place belongs to one stroke; left set, it would
    // carry over to whatever the same poster does next.
    EXPECT_FALSE(desk.actuator->poster().liftsInPlace(ToviCore::MouseButton::left));
}

TEST_F(StrokeDesk, ModifiersAreHeldAroundTheStroke) {
    struct Case {
        std::vector<std::string> modifiers;
        std::uint64_t flags;
        std::vector<std::uint16_t> keys;  // codes down, then up
    };
    // Keys nest: the first code pressed is the last released, as in 58, 55, 55, 58. The fn case
    // expects a flag on the events but no key events at all.
    const std::vector<Case> cases{
        {{}, 0, {}},
        {{"shift"}, shiftFlag, {56, 56}},
        {{"cmd", "option"}, cmdFlag | optionFlag, {58, 55, 55, 58}},
        {{"fn"}, fnFlag, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        desk.sim->clearEvents();
        const auto result = stroke(at({{300, 300}, {360, 340}}), c.modifiers);
        ASSERT_TRUE(result.ok) << result.message;
        std::vector<std::uint16_t> keys;
        for (const auto& e : desk.keyEvents()) keys.push_back(e.event.keyCode());
        EXPECT_EQ(keys, c.keys);
        const auto drawn = desk.sim->strokes("freeform.canvas");
        ASSERT_FALSE(drawn.empty());
        // Takes the last stroke, the one this case drew, whatever the canvas still holds from
        // earlier cases. The mask drops flag bits other than the four under test, so the case
        // without modifiers must come out as 0.
        EXPECT_EQ(drawn.back().flags & (shiftFlag | cmdFlag | optionFlag | fnFlag), c.flags);
        // Downs, drags and the up must carry the flags; moves are left out, since the pointer also
        // travels before and after the stroke. For the case without modifiers this check holds
        // trivially, and the masked comparison above does the work.
        for (const auto& posted : desk.sim->agentEvents())
            if (!posted.event.isKeyboard() && Testing::mouseWord(posted)->rfind("move", 0) != 0) {
                EXPECT_EQ(posted.event.flags & c.flags, c.flags);
            }
    }
}

TEST_F(StrokeDesk, InTheBackgroundOnlyAPreciseControlTakesTheStrokeByProcess) {
    desk.actuator->updateSettings([](ActuatorSettings& s) { s.style = InputStyle::background; });
    struct Case {
        std::string name;
        std::vector<P::Point> path;
        std::string via;
    };
    // Both paths lie on the same window and run under the same background setting, so the control
    // under the start is what makes the route differ: the slider gets its events by process, the
    // canvas still by the shared event stream.
    const std::vector<Case> cases{
        {"a slider", {{850, 118}, {950, 118}}, "pid-events"},
        {"a canvas", {{300, 300}, {360, 340}}, "hid-events"},
    };
    // A mouse word for an event posted to one process ends in ">" and the process id, so this
    // suffix tells the two routes apart.
    const std::string board = ">" + std::to_string(desk.pid("freeform"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desk.sim->clearEvents();
        const auto result = stroke(at(c.path));
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.via, c.via);
        for (const auto& word : Testing::mouseEvents(*desk.sim))
            EXPECT_EQ(word.ends_with(board), c.via == "pid-events") << word;
    }
    // The slider began at 50 and the drag ended at x 950, three quarters along its frame, so a
    // value above 50 shows that the events sent by process really reached it.
    EXPECT_GT(desk.sim->element("level")->value->number().value_or(0), 50) << "the slider followed";
}

TEST_F(StrokeDesk, StrokesThatCannotSucceedAreFailuresWithTheirSentences) {
    struct Case {
        std::string name;
        std::vector<Target> points;
        std::vector<std::string> modifiers;
        std::string message;
    };
    // An id that the look does not hold. Using it in the cases about point count and modifiers
    // proves the order of the checks: had targets been resolved first, the sentence would be about
    // element 9999.
    const auto none = Target::element(9999);
    const std::vector<Case> cases{
        {"one point", {none}, {}, "a stroke needs at least two points"},
        {"no point", {}, {}, "a stroke needs at least two points"},
        {"not modifiers before any target",
         {none, none},
         {"cmd", "hyper"},
         "\u201Ccmd+hyper\u201D is not a set of modifiers; use cmd, shift, option, control"},
        {"the first refusal of the targets",
         {Testing::pixelOf(look, 300, 300), Target::element(9998), none},
         {},
         "element 9998 is not in the latest look at the screen; look again and use a current id"},
    };
    // In the last case the first point is good and the next two are both bad; the sentence names
    // 9998, so targets are resolved in order and the first refusal ends the stroke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = stroke(c.points, c.modifiers);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
    }
    // Comes after the loop because the permission is not given back in this test, and the cases
    // above need their own sentences.
    desk.withoutPermission();
    EXPECT_EQ(stroke(at({{300, 300}, {360, 340}})).message,
              "Lanternfly is not allowed to control the mouse; turn on Accessibility for Lanternfly");
    // Events are not cleared anywhere in this test, so this covers every refusal above: none
    // posted even a move.
    EXPECT_TRUE(desk.sim->agentEvents().empty());
    EXPECT_FALSE(desk.actuator->poster().liftsInPlace(ToviCore::MouseButton::left));
}

TEST_F(StrokeDesk, AFurtherPointUnderTheOwnBarIsClearedOrRefused) {
    struct Case {
        bool clears;
        bool ok;
    };
    // One pass where asking the bar to go away works and one where it stays. Both ask exactly
    // once; the second must then refuse rather than ask again.
    for (const auto& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.clears);
        desk.sim->clearEvents();
        int cleared = 0;
        bool shown = true;
        // The bar covers x 650 to 750 and y 600 to 660, so the start at 300,300 is free and the
        // point 700,630 is under it. After clearing, ownWindows answers afresh from shown.
        desk.actuator->updateSettings([&](ActuatorSettings& s) {
            s.ownWindows = [&] {
                return shown ? std::vector<ToviCore::Rect>{{650, 600, 100, 60}} : std::vector<ToviCore::Rect>{};
            };
            s.clearOwnWindows = [&] {
                ++cleared;
                shown = !c.clears;
            };
        });
        desk.rows->front = {
            Testing::windowRow(ActDesk::ownPID, 900, P::makeRect(650, 600, 100, 60), 3, 1, "Lanternfly")};
        const auto result = stroke(at({{300, 300}, {700, 630}}));
        EXPECT_EQ(cleared, 1) << "the start is free, a further point is not";
        EXPECT_EQ(result.ok, c.ok) << result.message;
        if (!c.ok) {
            EXPECT_EQ(result.message,
                      "that spot is under Lanternfly's own bar; use the element's id, or choose a nearby point");
            // The start was acceptable, yet nothing was posted: further points are checked before
            // the button goes down, so a refusal cannot leave half a stroke.
            EXPECT_TRUE(desk.sim->agentEvents().empty());
        }
    }
}

TEST_F(StrokeDesk, AClosedShapeCountsEveryPoint) {
    // The end repeats the start, and the message still says 4 points: equal points are not merged,
    // and the path is drawn back to 300,300.
    const auto result = stroke(at({{300, 300}, {400, 300}, {350, 380}, {300, 300}}));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message,
              "drew a stroke through 4 points from 300,300 to 300,300; what it did is not known until the next look");
    ASSERT_EQ(desk.sim->strokes("freeform.canvas").size(), 1u);
    EXPECT_EQ(desk.sim->strokes("freeform.canvas").front().points.back(), (P::Point{300, 300}));
}

TEST_F(StrokeDesk, AStopOrAReleaseLetsGoWithinAChunkAndLiftsAllButAnItemWhereItWas) {
    struct Case {
        std::string name;
        P::Point from;
        bool cancels;
        std::string said;
        bool lifts;  // released where the pointer is; else dragged back to the start first
    };
    const std::string letGo = "let go: Lanternfly was paused in the middle of this; look again";
    const std::vector<Case> cases{
        {"a slider, stopped", {850, 118}, true, "stopped", true},
        {"a slider, released from another thread", {850, 118}, false, letGo, true},
        // Straight on the board's window, the canvas climbs to the window: an item.
        {"the canvas, released from another thread", {300, 300}, false, letGo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desk.sim->clearEvents();
        // Each case needs a new token, since the one cancelled in the first case would stop the
        // later strokes too.
        token = ToviCore::CancelToken::make();
        const double started = desk.clock.now();
        // Starts as the opposite of what is expected, so the case fails if the interruption never
        // ran and lifting was never read.
        bool lifting = !c.lifts;
        const auto interrupted = Testing::interruptWhileHeld(
            desk,
            [&] {
                // The path is about 316 long, so 80 drags and some 670 ms at the usual pace;
                // interrupting 0.3 s in lands well inside it, with the pointer already away from
                // the start.
                const auto path = at({c.from, {c.from.x + 300, c.from.y + 100}});
                return desk.actuator->perform(Action::Stroke{path, {}}, &look, token).message;
            },
            [&] { return !desk.actuator->poster().heldButtons().empty() && desk.clock.now() > started + 0.3; },
            [&] {
                // Read before letting go, because every ending clears it, as the check after the
                // interruption confirms.
                lifting = desk.actuator->poster().liftsInPlace(ToviCore::MouseButton::left);
                // The release runs on another thread and is joined, so it has returned before the
                // interrupted stroke is looked at.
                if (c.cancels)
                    token->cancel("test");
                else
                    std::thread([&] { desk.actuator->releaseAll(); }).join();
            });
        EXPECT_EQ(interrupted.said, c.said);
        EXPECT_LE(interrupted.afterMS, 250);
        EXPECT_EQ(lifting, c.lifts);
        EXPECT_FALSE(desk.actuator->poster().liftsInPlace(ToviCore::MouseButton::left)) << "after any ending";
        EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
        // An interrupted stroke ends with the up itself; no move puts the pointer back afterwards,
        // unlike a finished one.
        const auto events = Testing::mouseEvents(*desk.sim);
        ASSERT_GE(events.size(), 3u);
        const auto& last = events.back();
        const auto& before = events[events.size() - 2];
        ASSERT_EQ(last.rfind("up@", 0), 0u) << last;
        ASSERT_EQ(before.rfind("drag@", 0), 0u) << before;
        const std::string start =
            ToviCore::Numbers::truncatedText(c.from.x) + "," + ToviCore::Numbers::truncatedText(c.from.y);
        // Cuts the coordinates out of both words: "up@460,450/1" gives "460,450", as does
        // "drag@460,450".
        EXPECT_EQ(last.substr(3, last.find('/') - 3), before.substr(5)) << "released where the last drag was";
        // For the canvas the last drag must be at the start, which means it was dragged back
        // before release; for the slider it must be anywhere else.
        EXPECT_EQ(before.substr(5) == start, !c.lifts) << before;
    }
}

}  // namespace
}  // namespace ToviAct
