// Clicking with the real pointer on the simulated desktop: the events in
// the record, the checks made first (permission, the program's own bar, the
// app at the point, the window on top, another app covering the point) and
// the pointer put back.
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::MouseButton;
using ToviCore::Point;
namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

struct RealDesk : ::testing::Test {
    ActDesk desk{Testing::pointerScene()};
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    ActContext context{token, std::nullopt};

    // Labels the target with the element's title, so that answers and refusals can name it.
    [[nodiscard]] MacActuator::Resolved target(const std::string& key, const std::string& app = "notes") const {
        auto r = Testing::resolvedAt(desk, key, app);
        r.label = desk.sim->element(key)->title;
        return r;
    }
    // The answer, or the sentence it was refused with.
    std::string click(const MacActuator::Resolved& r, std::int64_t count = 1, bool isPoint = false) {
        return desk.onVirtualTime(
            [&]() -> std::string {
                // A refusal comes as an ActFailure. It is caught inside the callback and turned
                // into text, so one string comparison covers both outcomes. Other exceptions are
                // not caught here.
                try {
                    const auto result = desk.actuator->realClick(r, MouseButton::left, count, 0, isPoint, context);
                    return result.via + ": " + result.message;
                } catch (const ActFailure& failure) {
                    return "refused: " + failure.message;
                }
            },
            0.005);
    }
};

TEST_F(RealDesk, AClickPostsItsEventsAndPutsThePointerBack) {
    const P::Point before = desk.sim->cursor();
    EXPECT_EQ(click(target("send")), "hid-events: clicked \u201CSend\u201D (button) at 160,155");
    // The whole list is compared, so an extra event fails too. The last move returns to 720,450,
    // where the pointer stood before the click.
    EXPECT_EQ(Testing::mouseEvents(*desk.sim),
              (std::vector<std::string>{"move@160,155", "down@160,155/1", "up@160,155/1", "move@720,450"}));
    EXPECT_EQ(desk.sim->cursor(), before);
    EXPECT_EQ(desk.sim->element("status")->value, P::AttributeValue("sent")) << "the button took the click";
    EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
}

TEST_F(RealDesk, CountsTwoAndThreeAddClickStates) {
    EXPECT_EQ(click(target("send"), 3), "hid-events: triple-clicked \u201CSend\u201D (button) at 160,155");
    // Three presses at one spot share a single move out and a single move back. The number after
    // the slash is the click state, which rises from 1 to 3 and is the same for a press and its
    // release.
    EXPECT_EQ(Testing::mouseEvents(*desk.sim),
              (std::vector<std::string>{"move@160,155", "down@160,155/1", "up@160,155/1", "down@160,155/2",
                                        "up@160,155/2", "down@160,155/3", "up@160,155/3", "move@720,450"}));
}

TEST_F(RealDesk, AMenuClickLeavesThePointerAndAMovedPointerIsLeftAlone) {
    auto menu = target("send");
    // The role alone makes this a menu click; the element is still the Send button. Afterwards the
    // pointer stays at 160,155 and is not returned to 720,450.
    menu.role = "AXMenuItem";
    (void)click(menu);
    EXPECT_EQ(desk.sim->cursor(), (P::Point{160, 155}));

    // Cleared so that the count at the end covers only the restorePointer calls. Three calls make
    // one event: the first finds the pointer where it was left, the second finds it moved by the
    // person, and the third would move it by just half a point.
    desk.sim->clearEvents();
    desk.actuator->restorePointer({720, 450}, {160, 155}, *token);
    EXPECT_EQ(desk.sim->cursor(), (P::Point{720, 450}));
    desk.sim->person().moveMouse({300, 300});
    desk.actuator->restorePointer({720, 450}, {160, 155}, *token);
    EXPECT_EQ(desk.sim->cursor(), (P::Point{300, 300})) << "the person moved it: it stays";
    desk.actuator->restorePointer({300.5, 300}, {300, 300}, *token);
    EXPECT_EQ(desk.sim->agentEvents().size(), 1u) << "within a point of where it was: no move";
}

TEST_F(RealDesk, ClicksThatCannotBeMadeAreRefusedBeforeAnyEvent) {
    const std::string mouse =
        "refused: Lanternfly is not allowed to control the mouse; turn on Accessibility for Lanternfly in System "
        "Settings";
    struct Case {
        std::string name;
        std::function<MacActuator::Resolved(RealDesk&)> make;
        std::string answer;
    };
    // Each builder starts from a good target and changes what its case is about. A text in
    // noPointReason replaces the general words about having no position, while the ending stays
    // the same.
    const std::vector<Case> cases{
        {"no point",
         [](RealDesk& d) {
             auto r = d.target("send");
             r.hasPoint = false;
             return r;
         },
         "refused: \u201CSend\u201D (button) has no position on screen, and its accessibility action did not work; "
         "look again"},
        {"no point with a reason",
         [](RealDesk& d) {
             auto r = d.target("send");
             r.hasPoint = false;
             r.noPointReason = "element 4 is off screen; scroll it into view first";
             return r;
         },
         "refused: element 4 is off screen; scroll it into view first, and its accessibility action did not work; "
         "look again"},
        {"no app",
         [](RealDesk& d) {
             auto r = d.target("send");
             r.element.reset();
             r.pid.reset();
             return r;
         },
         "refused: Lanternfly could not tell which app is at that point; look again"},
        {"the window on top changed",
         [](RealDesk& d) {
             auto r = d.target("send");
             r.element.reset();
             r.resolvedTop = WindowRef{d.desk.pid("mail"), 710};
             return r;
         },
         "refused: the screen changed since I looked (another window is on top there now); look again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(click(c.make(*this), 1, true), c.answer);
    }
    // Permission is taken away after the loop, so that the cases above meet their own refusals
    // with it in place.
    desk.sim->setTrusted(false);
    ToviSim::PermissionsSpec none;
    none.postEvents = false;
    none.accessibility = false;
    desk.sim->setPermissions(none);
    auto plain = target("send");
    plain.element.reset();
    EXPECT_EQ(click(plain), mouse);
    // Nothing cleared the events, so this covers the refusals in the loop as well.
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());
}

TEST_F(RealDesk, APointUnderTheProgramsOwnBarIsRefusedWhenItStaysCovered) {
    bool cleared = false;
    desk.actuator->updateSettings([&](ActuatorSettings& s) {
        // Spans x 100 to 400 and y 130 to 190, so the click at 160,155 falls inside.
        s.ownWindows = [] { return std::vector<ToviCore::Rect>{{100, 130, 300, 60}}; };
        // Stands in for moving the bar but only sets a flag. The bar's row stays in the window
        // list, so the spot stays covered and the click is refused.
        s.clearOwnWindows = [&] { cleared = true; };
    });
    desk.rows->front.push_back(
        Testing::windowRow(ActDesk::ownPID, 900, P::makeRect(100, 130, 300, 60), 3, 1, "Lanternfly"));
    auto r = target("send");
    r.element.reset();
    EXPECT_EQ(click(r),
              "refused: that spot is under Lanternfly's own bar; use the element's id, or choose a nearby "
              "point");
    EXPECT_TRUE(cleared);

    desk.rows->front.clear();  // the bar moved out of the way
    cleared = false;
    r.underOwnWindow = true;
    // The click goes through although ownWindows still returns the same rectangle; what changed is
    // the window list. With underOwnWindow set, the bar is asked to clear once more.
    EXPECT_EQ(click(r), "hid-events: clicked \u201CSend\u201D (button) at 160,155");
    EXPECT_TRUE(cleared);
}

TEST_F(RealDesk, AnotherAppsWindowOverThePointIsNamed) {
    // The added Mail window runs from 100 to 300 on both axes and so lies over 160,155, while the
    // target belongs to Notes.
    desk.rows->front.push_back(Testing::windowRow(desk.pid("mail"), 711, P::makeRect(100, 100, 200, 200)));
    auto r = target("send");
    r.element.reset();
    EXPECT_EQ(click(r), "refused: a window of Mail covers that point; move it or act on Mail instead");
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());
}

TEST_F(RealDesk, AnAppBehindIsBroughtToTheFrontFirst) {
    EXPECT_EQ(click(target("reply", "mail")), "hid-events: clicked \u201CReply\u201D (button) at 1060,155");
    EXPECT_EQ(desk.sim->frontmostPid(), desk.pid("mail"));
    // Exactly one activation is recorded, for Mail, so the app is not brought forward twice.
    EXPECT_EQ(desk.actuator->activations().pids(), std::vector<std::int32_t>{desk.pid("mail")});
}

TEST_F(RealDesk, APressCutShortLetsGoOfTheButton) {
    auto r = target("send");
    r.element.reset();
    // Cancelled while the click waits after its press.
    EXPECT_EQ(
        Testing::cancelWhileHeld(
            desk, *token, [&] { return desk.actuator->realClick(r, MouseButton::left, 1, 0, false, context).message; }),
        "stopped");
    EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
    const auto events = Testing::mouseEvents(*desk.sim);
    // Guards back(), which must not be called on an empty list. The last event is the release, so
    // a click that was cut short does not move the pointer back.
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().starts_with("up@")) << events.back();
}

}  // namespace
}  // namespace ToviAct
