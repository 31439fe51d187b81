// Bringing the target app to the front before keyboard input, and the
// refusal while another app's panel holds the keyboard, on the simulated
// desktop.
#include <gtest/gtest.h>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/tests/ActDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
namespace P = ToviPlatform;

// Notes in front, Mail behind; optionally a floating panel of "Launcher"
// that holds the keyboard while Notes stays in front.
ToviSim::Scene scene(bool panel, bool mailRefusesActivation = false) {
    auto s = ToviSim::Scene::standard();
    auto& notes = s.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    notes.addWindow(ToviSim::WindowSpec::make("Note", P::makeRect(100, 100, 500, 400), "note"));
    auto& mail = s.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    // With this fault set the simulated Mail never becomes frontmost when asked, which is how a
    // test reaches the sentence about an app that did not come to the front.
    mail.faults.activationRefused = mailRefusesActivation;
    mail.addWindow(ToviSim::WindowSpec::make("Inbox", P::makeRect(200, 150, 600, 400), "inbox"));
    if (panel) {
        auto& launcher = s.addApp(ToviSim::AppSpec::make("Launcher", "com.example.launcher", "launcher"));
        auto w = ToviSim::WindowSpec::make("Search", P::makeRect(500, 300, 400, 60), "search");
        // The launcher is not marked frontmost, so the app in front (Notes) and the app that holds
        // the keyboard are two different ones. That split is what the panel tests below depend on.
        w.layer = 8;
        w.subrole = "AXSystemFloatingWindow";
        w.holdsKeyboard = true;
        launcher.addWindow(w);
    }
    return s;
}

// Turns the outcome of ensureFront into a value that can be compared: nullopt when it returned,
// the sentence when it threw an ActFailure. It runs on virtual time, so the waits inside cost no
// real time and can be measured on the desk's clock.
std::optional<std::string> refusal(ActDesk& desk, std::optional<std::int32_t> pid, bool keys) {
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    return desk.onVirtualTime(
        [&]() -> std::optional<std::string> {
            try {
                desk.actuator->ensureFront(pid, std::nullopt, keys, context);
                return std::nullopt;
            } catch (const ActFailure& failure) {
                return failure.message;
            }
        },
        0.005);
}

TEST(EnsureFront, BringsAnAppBehindToTheFront) {
    ActDesk desk(scene(false));
    EXPECT_EQ(refusal(desk, desk.pid("mail"), true), std::nullopt);
    EXPECT_EQ(Desktop::frontmostPID(), desk.pid("mail"));
    // Already in front: nothing more to do.
    EXPECT_EQ(refusal(desk, desk.pid("mail"), true), std::nullopt);
}

TEST(EnsureFront, RefusesWhatCannotTakeTheKeys) {
    ActDesk desk(scene(false, true));
    EXPECT_EQ(refusal(desk, std::nullopt, true),
              "Lanternfly does not know which app to send this to; look at the screen first");
    EXPECT_EQ(refusal(desk, ActDesk::ownPID, true), "that would go to Lanternfly's own window; name the app to act on");
    // No app of the scene is given this pid, so it is handled like an app that has quit since the
    // last look.
    EXPECT_EQ(refusal(desk, 98765, true), "the app this was meant for has quit; look again");
    EXPECT_EQ(refusal(desk, desk.pid("mail"), true),
              "Mail did not come to the front, so nothing was sent; click its window or open it first");
    // After all four refusals Notes is still in front, so none of them moved the focus on its way
    // out.
    EXPECT_EQ(Desktop::frontmostPID(), desk.pid("notes"));
}

TEST(EnsureFront, AnotherAppsPanelHoldingTheKeyboardRefusesKeys) {
    ActDesk desk(scene(true));
    // Checks the premise first: Notes is in front, yet the focused app reads as the launcher. If
    // both were the same app, the refusal below would prove nothing about panels.
    ASSERT_EQ(Desktop::readFocusedApp(), desk.pid("launcher"));
    const double before = desk.clock.now();
    EXPECT_EQ(refusal(desk, desk.pid("notes"), true), "another app's panel has the keyboard (Launcher); look again");
    // The bound sits just under 30 ms so that rounding in the summed clock steps cannot fail the
    // test.
    EXPECT_GE(desk.clock.now() - before, 0.0299) << "a second look after 30 ms";
    // Without keys the panel does not matter.
    EXPECT_EQ(refusal(desk, desk.pid("notes"), false), std::nullopt);
}

TEST(EnsureFront, APanelOfAnAppTheActuatorActivatedMayHoldTheKeyboard) {
    ActDesk desk(scene(true));
    // Observing comes before noting, because the log is tied to the look it belongs to: the same
    // call that passes here is refused again once a look with 0 is observed.
    desk.actuator->observeForActivations(7);
    desk.actuator->noteActivated(desk.pid("launcher"));
    ASSERT_EQ(desk.actuator->activations().pids(), std::vector<std::int32_t>{desk.pid("launcher")});
    EXPECT_EQ(refusal(desk, desk.pid("notes"), true), std::nullopt);
    // An app-only look counts the log as empty.
    desk.actuator->observeForActivations(0);
    EXPECT_EQ(refusal(desk, desk.pid("notes"), true), "another app's panel has the keyboard (Launcher); look again");
}

TEST(EnsureFront, ACancelledTokenStopsWhileBringingForward) {
    ActDesk desk(scene(false));
    auto token = ToviCore::CancelToken::make();
    // Cancelled before the call, so ensureFront meets a stopped token from its first check on. It
    // is called directly, because this test also needs to own the context.
    token->cancel("test");
    ActContext context(token, std::nullopt);
    try {
        desk.actuator->ensureFront(desk.pid("mail"), std::nullopt, true, context);
        // Without this a normal return would skip the catch block and the test would pass without
        // checking anything.
        FAIL();
    } catch (const ActFailure& failure) {
        EXPECT_EQ(failure.message, "stopped");
    }
}

}  // namespace
}  // namespace ToviAct
