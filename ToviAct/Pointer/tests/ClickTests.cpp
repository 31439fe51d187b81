// The click verb on the simulated desktop, through perform: the ladder's
// rungs in both input styles, the climb after a click that showed no
// effect, double and right clicks by their accessibility actions, clicks by
// point, and the clicks that cannot succeed answered as failures.
#include <gtest/gtest.h>

#include "ToviAct/Pointer/tests/PointerDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::MouseButton;
using ToviCore::Target;
namespace P = ToviPlatform;

// The look is taken from desk while the fixture is built, so desk has to stay declared before it.
// Ids and pixels in a test come from this one look, even after earlier clicks have changed the
// simulated desktop.
struct ClickDesk : ::testing::Test {
    ActDesk desk{Testing::pointerScene()};
    ToviCore::Observation look = desk.look();

    // Runs one click through perform with its own new cancel token, so no stop carries over from
    // an earlier click. Style, the last click and its no-effect mark live in the actuator and do
    // carry over, which the climbing tests rely on.
    ToviCore::ActionResult click(Target target, MouseButton button = MouseButton::left, std::int64_t count = 1,
                                 std::vector<std::string> modifiers = {}) {
        return desk.onVirtualTime(
            [&] {
                return desk.actuator->perform(Action::Click{target, button, count, modifiers}, &look,
                                              ToviCore::CancelToken::make());
            },
            0.005);
    }
    [[nodiscard]] Target id(const std::string& label) const { return Target::element(ActDesk::idOf(look, label)); }
    // The style stays set for the rest of the test, so clicks before and after this call can take
    // different ways.
    void background() {
        desk.actuator->updateSettings([](ActuatorSettings& s) { s.style = InputStyle::background; });
    }
    // The screenshot pixel of a global point in the look.
    [[nodiscard]] Target pixel(double x, double y) const { return Testing::pixelOf(look, x, y); }
};

// A refused click comes back as a result with ok false and via "none"; perform does not throw
// here, so the loop needs no catch.
TEST_F(ClickDesk, ClicksThatCannotSucceedAreFailuresWithTheirSentences) {
    struct Case {
        std::string name;
        // Rows that name just a target leave button, count and modifiers to the defaults of
        // Action::Click, not to those of the fixture's click method.
        Action::Click click;
        std::string message;
    };
    const std::vector<Case> cases{
        {"not modifiers",
         {id("Send"), MouseButton::left, 1, {"cmd", "hyper"}},
         "\u201Ccmd+hyper\u201D is not a set of modifiers; use cmd, shift, option, control"},
        {"an id no look has",
         {Target::element(9999)},
         "element 9999 is not in the latest look at the screen; look again and use a current id"},
        {"words",
         {Target::named("the blue button")},
         "\"the blue button\" was not matched to an element on screen; "
         "look again and use its id"},
        {"a disabled button", {id("Delete")}, "\u201CDelete\u201D (button) is disabled right now"},
        {"outside the screenshot",
         {Target::point(-5, 10)},
         "the point -5,10 is outside the screenshot (" + std::to_string(look.map.imageWidth) + "\u00D7" +
             std::to_string(look.map.imageHeight) + "); use a point inside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = click(c.click.target, c.click.button, c.click.count, c.click.modifiers);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.via, "none");
        EXPECT_EQ(result.message, c.message);
    }
    // Events pile up over the whole loop, so one check at the end covers all five refusals.
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());
    EXPECT_EQ(desk.actuator->lastClick(), std::nullopt) << "a failure leaves no record";
}

TEST_F(ClickDesk, WithoutPermissionAClickOnAPointIsRefusedBeforeThePointerMoves) {
    // Both the permissions and the trusted state are taken away, so neither accessibility nor
    // posted events are left as a way to click.
    ToviSim::PermissionsSpec none;
    none.postEvents = false;
    none.accessibility = false;
    desk.sim->setPermissions(none);
    desk.sim->setTrusted(false);
    const auto result = click(pixel(700, 500));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(
        result.message,
        "Lanternfly is not allowed to control the mouse; turn on Accessibility for Lanternfly in System Settings");
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());
}

// The first click is pressed through accessibility. Once it is marked as having shown no effect,
// the next click on the same element goes to the real pointer, and the message says so.
TEST_F(ClickDesk, ReliableClicksClimbFromAccessibilityToTheRealPointer) {
    auto first = click(id("Send"));
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.via, "ax-press");
    EXPECT_EQ(first.message, "pressed \u201CSend\u201D (button)");
    // Reading through lastClick without a check relies on the successful click above having left a
    // record.
    EXPECT_EQ(desk.actuator->lastClick()->rung, ClickRung::ax);
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());

    // The mark belongs to the last click, so it has to be set after that click and before the
    // repeat; a repeat without it would start at accessibility again.
    desk.actuator->noteLastClickHadNoVisibleEffect();
    auto again = click(id("Send"));
    EXPECT_EQ(again.via, "hid-events");
    EXPECT_EQ(again.message, "clicked \u201CSend\u201D (button) at 160,155; clicked with the real pointer this time");
    EXPECT_FALSE(Testing::mouseEvents(*desk.sim).empty());

    // A mark older than ten seconds is forgotten: accessibility again.
    desk.actuator->noteLastClickHadNoVisibleEffect();
    // This moves the simulated clock, so the test does not really wait. 11 seconds is just past
    // the limit of ten, and the click that follows starts from the bottom of the ladder.
    desk.clock.advance(11);
    EXPECT_EQ(click(id("Send")).via, "ax-press");
}

// Background style puts one more rung between accessibility and the real pointer: ax-press, then
// pid-events, then hid-events. Each step up needs its own no-effect mark, which is why the mark is
// set twice.
TEST_F(ClickDesk, BackgroundClicksSendEventsToTheAppBeforeThePointer) {
    background();
    EXPECT_EQ(click(id("Send")).via, "ax-press");
    desk.actuator->noteLastClickHadNoVisibleEffect();
    const auto toApp = click(id("Send"));
    EXPECT_EQ(toApp.via, "pid-events");
    EXPECT_EQ(toApp.message,
              "clicked \u201CSend\u201D (button) at 160,155 (sent to the app in the background); the "
              "earlier way showed no effect");
    // The ">" and pid at the end of each entry show that the event was sent to that app. Events
    // posted for the real pointer are listed without it, as in the drag tests.
    const std::string pid = std::to_string(desk.pid("notes"));
    EXPECT_EQ(Testing::mouseEvents(*desk.sim),
              (std::vector<std::string>{"move@160,155>" + pid, "down@160,155/1>" + pid, "up@160,155/1>" + pid}));
    // The click names 160,155, yet the cursor still stands elsewhere; this tells events sent to
    // the app apart from a real pointer click, whose coordinates would read the same.
    EXPECT_EQ(desk.sim->cursor(), (P::Point{720, 450})) << "the real pointer never moved";
    desk.actuator->noteLastClickHadNoVisibleEffect();
    EXPECT_EQ(click(id("Send")).via, "hid-events");
}

// The exception to the climb: with the same mark that sends a repeat on Send to the pointer, a
// repeat on Under stays with accessibility, because a pointer click at the listed place might hit
// something else.
TEST_F(ClickDesk, ARepeatOnAnElementTheAppDoesNotShowAtItsPointIsPressedAgain) {
    EXPECT_EQ(click(id("Under")).via, "ax-press");
    desk.actuator->noteLastClickHadNoVisibleEffect();
    const auto again = click(id("Under"));
    EXPECT_EQ(again.via, "ax-press");
    EXPECT_EQ(again.message,
              "pressed \u201CUnder\u201D (button); pressed through accessibility again, not with the "
              "pointer: the app does not confirm this element is where it lists it");
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());
}

// Pointer events would land on another checkbox than the one meant: the
// click is refused before any event. A button under a label is no such case.
TEST_F(ClickDesk, NoPointerEventGoesWhereTheAppShowsAnotherThingOfTheKind) {
    // Four of the five rows share this sentence: left, right and double clicks are refused alike,
    // in both styles.
    const std::string onCover =
        "the app reports \u201CHidden\u201D (checkbox) at a place where it shows \u201CCover\u201D, so the pointer "
        "would act on that instead; press it by id instead";
    struct Case {
        std::string name;
        std::string label;
        MouseButton button;
        std::int64_t count;
        bool inBackground;
        std::string message;
    };
    const std::vector<Case> cases{
        {"the real pointer, after accessibility gave no answer", "Hidden", MouseButton::left, 1, false, onCover},
        {"events to the app, after accessibility gave no answer", "Hidden", MouseButton::left, 1, true, onCover},
        {"a right click", "Hidden", MouseButton::right, 1, false, onCover},
        {"a double click in the background", "Hidden", MouseButton::left, 2, true, onCover},
        {"a cover with no words", "Behind", MouseButton::left, 1, false,
         "the app reports \u201CBehind\u201D (checkbox) at a place where it shows something else, so the pointer "
         "would act on that instead; press it by id instead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The style is set for every row, because the setting outlives a click: the second row
        // turns background on and the third needs reliable again.
        desk.actuator->updateSettings(
            [&](ActuatorSettings& s) { s.style = c.inBackground ? InputStyle::background : InputStyle::reliable; });
        const auto result = click(id(c.label), c.button, c.count);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.via, "none");
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty()) << "no pointer event";
        // This holds in each pass only because no click in this test has succeeded yet; a
        // successful row placed before these would leave a record.
        EXPECT_EQ(desk.actuator->lastClick(), std::nullopt);
    }
    // The last row already leaves the style at reliable. Setting it again keeps the check below
    // independent of the order of the rows.
    desk.actuator->updateSettings([](ActuatorSettings& s) { s.style = InputStyle::reliable; });
    // The counterpart to the refusals: what covers Under is a label and not another checkbox, so
    // the right click may go to the pointer.
    const auto labelled = click(id("Under"), MouseButton::right);
    EXPECT_TRUE(labelled.ok) << labelled.message;
    EXPECT_EQ(labelled.via, "hid-events");
}

// Covers the clicks that skip the plain press, and the limits of the count: 5 is treated as a
// triple click and -2 as a single one.
TEST_F(ClickDesk, SpecialClicksTakeTheirActionOrEvents) {
    const auto right = click(id("Send"), MouseButton::right);
    EXPECT_TRUE(right.ok);
    EXPECT_EQ(right.via, "hid-events") << "the button has no context menu";
    EXPECT_EQ(right.message, "right-clicked \u201CSend\u201D (button) at 160,155");

    const auto triple = click(id("Send"), MouseButton::left, 5);
    EXPECT_EQ(triple.message, "triple-clicked \u201CSend\u201D (button) at 160,155");
    // Send was clicked twice just before, but neither click was marked as without effect, so this
    // one starts at accessibility.
    const auto once = click(id("Send"), MouseButton::left, -2);
    EXPECT_EQ(once.via, "ax-press") << "a count below 1 is one plain click";

    // The triple click above also posted left presses, without modifiers. Clearing them leaves the
    // loop below with the events of the shifted click.
    desk.sim->clearEvents();
    const auto shifted = click(id("Send"), MouseButton::left, 1, {"shift", "cmd"});
    EXPECT_EQ(shifted.via, "hid-events") << "modifiers never take the accessibility ladder";
    // Each left press overwrites the flag, so the last one decides. The comparison is exact: both
    // modifier bits must be set and no others.
    bool flagged = false;
    for (const auto& posted : desk.sim->agentEvents())
        if (posted.event.type == P::EventType::leftMouseDown) flagged = posted.event.flags == (0x20000u | 0x100000u);
    EXPECT_TRUE(flagged);

    background();
    // A middle click goes to events at once, with no accessibility press first, and the style
    // decides where they are sent: here to the app.
    const auto middle = click(id("Send"), MouseButton::middle, 2);
    EXPECT_EQ(middle.via, "pid-events");
    EXPECT_EQ(middle.message, "double-middle-clicked \u201CSend\u201D (button) at 160,155");
}

// Photo offers actions for opening and for its context menu, so both clicks are done without any
// pointer event, unlike the right click on Send.
TEST_F(ClickDesk, DoubleAndRightClicksUseTheActionsTheElementOffers) {
    const auto opened = click(id("Photo"), MouseButton::left, 2);
    EXPECT_EQ(opened.via, "ax-open");
    EXPECT_EQ(opened.message, "opened \u201CPhoto\u201D (image)");
    // The status element changes when the image is opened, so this proves that the action ran and
    // not merely that the message claims it.
    EXPECT_EQ(desk.sim->element("status")->value, P::AttributeValue("opened"));
    const auto menu = click(id("Photo"), MouseButton::right);
    EXPECT_EQ(menu.via, "ax-showmenu");
    EXPECT_EQ(menu.message, "opened the context menu of \u201CPhoto\u201D (image)");
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());

    // Repeated after a click that showed nothing: the real pointer, twice.
    desk.actuator->noteLastClickHadNoVisibleEffect();
    // The click that was marked is the right click that opened the menu, not the earlier double
    // click. The mark still makes this double click climb, as it is on the same element.
    const auto again = click(id("Photo"), MouseButton::left, 2);
    EXPECT_EQ(again.via, "hid-events");
    EXPECT_EQ(again.message, "double-clicked \u201CPhoto\u201D (image) at 730,530");
}

// The point lies on Mail's Reply button, and the click is turned into a press of that button: the
// message names the element and gives no coordinates.
TEST_F(ClickDesk, APointClickGoesThroughTheLadderAndNotesTheApp) {
    const auto mail = click(pixel(1060, 155));
    EXPECT_TRUE(mail.ok);
    EXPECT_EQ(mail.via, "ax-press");
    EXPECT_EQ(mail.message, "pressed \u201CReply\u201D (button)");
    // The whole list is compared, so an entry for any other app would fail the test as well.
    EXPECT_EQ(desk.actuator->activations().pids(), std::vector<std::int32_t>{desk.pid("mail")})
        << "an app other than the look's front one was clicked";
}

TEST_F(ClickDesk, ClickingAnEmptyPlaceUsesThePointer) {
    // pixel turns the global point into a screenshot pixel, and the message gives global
    // coordinates again, so 850,650 coming back shows that both conversions agree.
    const auto result = click(pixel(850, 650));
    EXPECT_TRUE(result.ok) << result.message;
    // The first click already uses the real pointer, without any mark, since no element there can
    // be pressed.
    EXPECT_EQ(result.via, "hid-events");
    EXPECT_EQ(result.message, "clicked the window at 850,650");
}

}  // namespace
}  // namespace ToviAct
