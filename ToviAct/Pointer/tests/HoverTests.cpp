// The hover verb on the simulated desktop: the pointer moved over a target
// and left there, what the app reveals under it, the program's own bar
// asked to step aside, and the hovers that cannot happen.
#include <gtest/gtest.h>

#include "ToviAct/Pointer/tests/PointerDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::Target;
namespace P = ToviPlatform;

// Gives Send a visible answer to hovering: a text that starts hidden and is shown by the hover
// effect. A test can then tell that the app noticed the pointer, not just that the pointer moved.
ToviSim::Scene hoverScene() {
    auto scene = Testing::pointerScene();
    for (auto& app : scene.apps)
        if (app.key == "notes") {
            auto& main = app.windows.front();
            auto tip = ToviSim::NodeSpec::staticText("Sends the note")
                           .withKey("tip")
                           .withFrame(P::makeRect(120, 175, 120, 20));
            tip.hidden = true;
            main.add(tip);
            // Send already exists in the shared scene, so it is looked up by key among the
            // window's direct children and changed in place through the reference.
            for (auto& node : main.children)
                if (node.key == "send") node.on("hover", ToviSim::Effect::show("tip"));
        }
    return scene;
}

struct HoverDesk : ::testing::Test {
    ActDesk desk{hoverScene()};
    ToviCore::Observation look = desk.look();
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();

    ToviCore::ActionResult hover(Target target) {
        return desk.onVirtualTime([&] { return desk.actuator->perform(Action::Hover{target}, &look, token); });
    }
    [[nodiscard]] Target id(const std::string& label) const { return Target::element(ActDesk::idOf(look, label)); }
};

TEST_F(HoverDesk, ThePointerStaysOverTheTargetAndTheAppReveals) {
    EXPECT_FALSE(desk.sim->element("tip")->shown);
    const auto result = hover(id("Send"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.via, "hid-events");
    EXPECT_EQ(result.message, "pointer over \u201CSend\u201D (button)");
    EXPECT_EQ(result.point, (ToviCore::Point{160, 155}));
    EXPECT_EQ(desk.sim->cursor(), (P::Point{160, 155}));
    EXPECT_TRUE(desk.sim->element("tip")->shown);
    // Comparing the whole list shows a single move: no button is pressed, and no second move takes
    // the pointer back as a finished hold does.
    EXPECT_EQ(Testing::mouseEvents(*desk.sim), std::vector<std::string>{"move@160,155"});
}

TEST_F(HoverDesk, TheProgramsOwnBarStepsAsideFirst) {
    int cleared = 0;
    desk.actuator->updateSettings([&](ActuatorSettings& s) {
        // The bar spans x 100 to 400 and y 130 to 190, so it covers the centre of Send at 160,155.
        // The same frame is added to the front window rows below, to keep both accounts of the
        // screen in agreement.
        s.ownWindows = [] { return std::vector<ToviCore::Rect>{{100, 130, 300, 60}}; };
        s.clearOwnWindows = [&] { ++cleared; };
    });
    desk.rows->front.push_back(
        Testing::windowRow(ActDesk::ownPID, 900, P::makeRect(100, 130, 300, 60), 3, 1, "Lanternfly"));
    EXPECT_TRUE(hover(id("Send")).ok);
    EXPECT_EQ(cleared, 1);

    // Cancelled while the bar steps aside: nothing is posted.
    desk.sim->clearEvents();
    // Only the callback is replaced; the bar still covers Send, so the second hover asks it to
    // step aside again. The cancel thus lands inside the hover, before its move. The token stays
    // cancelled, so this has to be the last hover of the test.
    desk.actuator->updateSettings([&](ActuatorSettings& s) { s.clearOwnWindows = [&] { token->cancel("test"); }; });
    const auto stopped = hover(id("Send"));
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.message, "stopped");
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());
}

TEST_F(HoverDesk, HoversThatCannotHappenAreFailuresWithTheirSentences) {
    const auto words = hover(Target::named("the tooltip"));
    EXPECT_FALSE(words.ok);
    EXPECT_EQ(words.message, "\"the tooltip\" was not matched to an element on screen; look again and use its id");
    const auto old = hover(Target::element(9999));
    EXPECT_EQ(old.message, "element 9999 is not in the latest look at the screen; look again and use a current id");

    ToviSim::PermissionsSpec none;
    none.postEvents = false;
    none.accessibility = false;
    desk.sim->setPermissions(none);
    // A bare point needs no element from the look, so the refusal can only come from the
    // permissions removed just above. The two hovers before it ran with permissions intact and
    // failed on their targets.
    const auto point = hover(Target::point(100, 100));
    EXPECT_FALSE(point.ok);
    EXPECT_EQ(point.via, "none");
    EXPECT_EQ(point.message, "Lanternfly is not allowed to move the pointer; turn on Accessibility for Lanternfly");
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty());
}

}  // namespace
}  // namespace ToviAct
