/*
 * Pins down the behaviour of actions as values: their names, which of them count as mutating,
 * equality, and the limits applied to repeated and watched work. A second group covers elements
 * read from the picture, which cannot have a value set directly and whose targets are rewritten as
 * points. Those tests share one small look with a single app element and two picture-read ones,
 * and the expected coordinates follow from its frames.
 */
#include "ToviTesting/Looks.h"
#include "ToviCore/Actions/Action.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ToviCore;

namespace {

// Fixes the role so that the tests vary only what matters to them: id, frame and whether the
// element was seen in the picture.
UIElementInfo element(std::int64_t id, Rect frame, bool seen) {
    return ToviTesting::element({.id = id, .role = "AXStaticText", .frame = frame, .seen = seen});
}

// Element 5 comes from the app, while 1002 and 1003 are picture-read with centres (110, 45) and
// (12, 12). The identity map is sized 1280 by 800, and the expected points below equal the plain
// frame centres.
Observation lookWithSeen() {
    Observation o;
    o.id = 1;
    o.map = ScreenMap::identity(1280, 800);
    o.elements = {element(5, Rect{0, 0, 10, 10}, false), element(1002, Rect{100, 40, 20, 10}, true),
                  element(1003, Rect{10, 10, 4, 4}, true)};
    return o;
}

}  // namespace

// Two actions may share a name: HoldKey and HoldPress are both "hold", and an EachSpec takes the
// name of the act it repeats.
TEST(ActionVocabulary, NamesAndMutation) {
    struct Case {
        Action action;
        const char* name;
        bool mutates;
    };
    const Case cases[] = {
        {Action::Click{Target::element(1), MouseButton::left, 1, {}}, "click", true},
        {Action::Hover{Target::element(1)}, "hover", false},
        {Action::Type{"hi", std::nullopt, false, true}, "type", true},
        {Action::Key{"cmd+l", 1}, "key", true},
        {Action::Scroll{std::nullopt, 0, 3}, "scroll", true},
        {Action::Drag{Target::element(1), Target::element(2)}, "drag", true},
        {Action::Stroke{{}, {}}, "stroke", true},
        {Action::HoldKey{"shift", 500}, "hold", true},
        {Action::HoldPress{Target::element(1), 500}, "hold", true},
        {Action::SetValue{3, "x"}, "set_value", true},
        {Action::Menu{{"File", "Save"}, std::nullopt}, "menu", true},
        {Action::Open{"Safari"}, "open", true},
        {Action::App{AppVerb::quit, "Mail"}, "app", true},
        {Action::Window{WindowVerb::zoom}, "window", true},
        {Action::SwitchWindow{2}, "switch_window", true},
        {Action::System{SystemVerb::setVolume, 40.0}, "system", true},
        {Action::Read{std::nullopt}, "read", false},
        {Action::Shell{"ls"}, "shell", true},
        {Action::AppleScript{"beep"}, "applescript", true},
        {Action::Wait{100}, "wait", false},
        {Action::Say{"hi"}, "say", false},
        {Action::Ask{"which?"}, "ask", false},
        {Action::Remember{"note"}, "remember", false},
        {Action::Capture{CaptureArea::screen()}, "capture", false},
        {Action::Record{5, CaptureArea::window()}, "record", false},
        {Action::Rule{SoundTrigger::snap, "press send"}, "rule", false},
        {Action::Write{"text"}, "write", true},
        {Action::Done{"ok", ReplyNext::done}, "done", false},
        {EachSpec(EachSpec::Act::click(MouseButton::left, 1), "Accept", 5, 15, false, std::nullopt), "click", true},
        {EachSpec(EachSpec::Act::key("space"), "a bar turns green", 5, 15, false, std::nullopt), "key", true},
        {Action::Watch{4, std::nullopt, std::nullopt}, "watch", false},
        {Action::Camera{}, "camera", false},
    };
    // The table has one row per alternative of the variant plus a second one for EachSpec, listed
    // with a click and with a key. A new alternative therefore fails here until it gets a row.
    EXPECT_EQ(std::size(cases), std::variant_size_v<Action::Value> + 1);
    for (const Case& c : cases) {
        EXPECT_EQ(c.action.name(), c.name);
        EXPECT_EQ(c.action.mutates(), c.mutates) << c.name;
    }
}

TEST(ActionVocabulary, EqualityByCaseAndPayload) {
    EXPECT_EQ(Action(Action::Key{"cmd+l", 1}), Action(Action::Key{"cmd+l", 1}));
    EXPECT_NE(Action(Action::Key{"cmd+l", 1}), Action(Action::Key{"cmd+l", 2}));
    // The same text in two different cases must not compare equal.
    EXPECT_NE(Action(Action::Say{"x"}), Action(Action::Ask{"x"}));
    EXPECT_NE(Action(Action::HoldKey{"a", 1}), Action(Action::Key{"a", 1}));
    // A default-constructed Action holds Camera.
    EXPECT_EQ(Action(Action::Camera{}), Action());
    EXPECT_NE(Action(Action::Capture{CaptureArea::window()}), Action(Action::Capture{CaptureArea::screen()}));
}

// The refusal needs a look that lists the element as picture-read. App element 5, unknown element
// 77 and a missing look all give no problem, and clicking a picture-read element is allowed.
TEST(ActionSeenTargets, SetValueOnPictureReadElementIsRefused) {
    Observation o = lookWithSeen();
    Action set = Action::SetValue{1003, "42"};
    EXPECT_EQ(set.seenTargetProblem(&o),
              "element 1003 was read from the picture, not from the app, so its value cannot be set directly; "
              "click it and type instead");
    EXPECT_EQ(Action(Action::SetValue{5, "42"}).seenTargetProblem(&o), std::nullopt);
    EXPECT_EQ(Action(Action::SetValue{77, "42"}).seenTargetProblem(&o), std::nullopt);
    EXPECT_EQ(set.seenTargetProblem(nullptr), std::nullopt);
    EXPECT_EQ(Action(Action::Click{Target::element(1003), MouseButton::left, 1, {}}).seenTargetProblem(&o),
              std::nullopt);
}

TEST(ActionSeenTargets, PictureReadTargetsBecomeCentres) {
    Observation o = lookWithSeen();
    Action drag = Action::Drag{Target::element(5), Target::element(1002)};
    // Only the end that was picture-read changes: 100 + 20 / 2 is 110 and 40 + 10 / 2 is 45.
    EXPECT_EQ(drag.withSeenTargetsAsPoints(&o), Action(Action::Drag{Target::element(5), Target::point(110, 45)}));

    Action stroke = Action::Stroke{{Target::element(1003), Target::element(5), Target::point(1, 2)}, {"shift"}};
    // Points of a stroke are converted one by one, keeping their order and the modifier: 10 + 4 /
    // 2 gives 12 on both axes.
    EXPECT_EQ(stroke.withSeenTargetsAsPoints(&o),
              Action(Action::Stroke{{Target::point(12, 12), Target::element(5), Target::point(1, 2)}, {"shift"}}));

    struct Case {
        Action before;
        Action after;
    };
    // Everything except the target must come through unchanged, such as button, click count and
    // modifiers. Unlisted ids, named targets and an absent target stay as they are, and so do
    // SetValue and Capture even though they name a picture-read element.
    const Case cases[] = {
        {Action::Click{Target::element(1002), MouseButton::right, 2, {"cmd"}},
         Action::Click{Target::point(110, 45), MouseButton::right, 2, {"cmd"}}},
        {Action::Hover{Target::element(1002)}, Action::Hover{Target::point(110, 45)}},
        {Action::Type{"x", Target::element(1002), true, false}, Action::Type{"x", Target::point(110, 45), true, false}},
        {Action::Type{"x", std::nullopt, true, false}, Action::Type{"x", std::nullopt, true, false}},
        {Action::Scroll{Target::element(1002), 0, 2}, Action::Scroll{Target::point(110, 45), 0, 2}},
        {Action::HoldPress{Target::element(1002), 800}, Action::HoldPress{Target::point(110, 45), 800}},
        {Action::Read{Target::element(1002)}, Action::Read{Target::point(110, 45)}},
        {Action::Read{Target::element(99)}, Action::Read{Target::element(99)}},
        {Action::Hover{Target::named("the logo")}, Action::Hover{Target::named("the logo")}},
        {Action::SetValue{1002, "v"}, Action::SetValue{1002, "v"}},
        {Action::Capture{CaptureArea::element(1002)}, Action::Capture{CaptureArea::element(1002)}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.before.withSeenTargetsAsPoints(&o), c.after) << c.before.name();

    Observation appOnly = o;
    appOnly.elements = {element(5, Rect{0, 0, 10, 10}, false)};
    Action unlisted = Action::Hover{Target::element(1002)};
    // The id alone does not mark an element as picture-read: once the look no longer lists 1002,
    // the action comes back unchanged, as it does with no look at all.
    EXPECT_EQ(unlisted.withSeenTargetsAsPoints(&appOnly), unlisted);
    EXPECT_EQ(unlisted.withSeenTargetsAsPoints(nullptr), unlisted);
}

// The constructor holds times within 1 to 50 and seconds within 1 to 60, so 80 times becomes 50
// and 0.2 seconds becomes 1. Values on the upper limits pass unchanged.
TEST(ActionEachSpec, BoundsOnTheWayIn) {
    auto act = EachSpec::Act::click(MouseButton::left, 1);
    struct Case {
        std::int64_t times;
        double seconds;
        std::int64_t wantTimes;
        double wantSeconds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds that are not finite become 15 instead of going to the nearest limit, so minus
    // infinity gives 15 and not 1. NaN appears only as input, since it would not compare equal
    // even to itself.
    const Case cases[] = {{0, 10, 1, 10},  {80, 10, 50, 10}, {7, 0.2, 7, 1}, {7, 90, 7, 60},
                          {7, nan, 7, 15}, {7, -inf, 7, 15}, {-5, 1, 1, 1},  {50, 60, 50, 60}};
    for (const Case& c : cases) {
        EachSpec spec(act, "OK", c.times, c.seconds, true, "top");
        EXPECT_EQ(spec.times, c.wantTimes);
        EXPECT_EQ(spec.seconds, c.wantSeconds);
        EXPECT_EQ(spec.words, "OK");
        EXPECT_TRUE(spec.again);
        EXPECT_EQ(spec.region, "top");
    }
    EXPECT_NE(EachSpec::Act::click(MouseButton::left, 1), EachSpec::Act::click(MouseButton::left, 2));
    EXPECT_NE(EachSpec::Act::key("a"), EachSpec::Act::click(MouseButton::left, 1));
}

// clamp keeps seconds within 0.5 to 12 and replaces NaN and infinity with 4. Frame counts stay
// within 2 to 16, whether worked out from the seconds or asked for.
TEST(ActionWatchLimits, ClampAndFrames) {
    EXPECT_EQ(WatchLimits::clamp(0.1), 0.5);
    EXPECT_EQ(WatchLimits::clamp(30), 12);
    EXPECT_EQ(WatchLimits::clamp(std::numeric_limits<double>::infinity()), 4);
    EXPECT_EQ(WatchLimits::clamp(std::nan("")), 4);
    EXPECT_EQ(WatchLimits::clamp(3.3), 3.3);
    EXPECT_EQ(WatchLimits::frames(2.5, std::nullopt), 8);
    EXPECT_EQ(WatchLimits::frames(0.5, std::nullopt), 2);
    EXPECT_EQ(WatchLimits::frames(12, std::nullopt), 16);
    // A requested count takes precedence over the seconds but meets the same limits: 40 becomes
    // 16, 1 becomes 2, and 5 stays.
    EXPECT_EQ(WatchLimits::frames(3, 40), 16);
    EXPECT_EQ(WatchLimits::frames(3, 1), 2);
    EXPECT_EQ(WatchLimits::frames(3, 5), 5);
    // Unlike clamp, frames sends values that are not finite to its limits: infinity to the upper
    // one, NaN to the lower.
    EXPECT_EQ(WatchLimits::frames(std::numeric_limits<double>::infinity(), std::nullopt), 16);
    EXPECT_EQ(WatchLimits::frames(std::nan(""), std::nullopt), 2);
}
