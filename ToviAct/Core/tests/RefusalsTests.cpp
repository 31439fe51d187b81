// The refusals and the bookkeeping around every verb on the simulated
// desktop: the companion scope and the protected apps, the app that takes
// keys when no target is named, the fast press and the drain of posted
// events.
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviAct/Core/tests/ResolutionScene.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
namespace P = ToviPlatform;

std::string refusal(const std::function<void()>& check) {
    try {
        check();
    } catch (const ActFailure& failure) {
        return failure.message;
    }
    return {};
}

ToviSim::Scene withAgent() {
    auto scene = Testing::mailScene();
    auto& agent = scene.addApp(ToviSim::AppSpec::make("SecurityAgent", "com.apple.SecurityAgent", "agent"));
    agent.addWindow(ToviSim::WindowSpec::make("Password", P::makeRect(500, 300, 300, 200), "password"));
    return scene;
}

TEST(Refusals, TheCompanionScopeAndTheProtectedApps) {
    ActDesk desk(Testing::mailScene());
    const auto mail = desk.pid("mail"), notes = desk.pid("notes");
    const std::string outside = "That control is outside the app selected for Vudo & Ravod.";
    ActContext free(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(std::nullopt, false, free); }), "");
    EXPECT_FALSE(free.pid());
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(notes, false, free); }), "");
    EXPECT_EQ(free.pid(), notes);
    EXPECT_EQ(desk.actuator->lastActedPID(), notes);

    ActContext shared(ToviCore::CancelToken::make(), mail);
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(notes, false, shared); }), outside);
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(std::nullopt, false, shared); }), outside);
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(mail, false, shared); }), "");
    EXPECT_EQ(shared.pid(), mail);
    // A launch is let through, and noted.
    ActContext launching(ToviCore::CancelToken::make(), mail);
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(notes, true, launching); }), "");
    EXPECT_EQ(launching.pid(), notes);
    // The settings' scope holds when the context began without one.
    desk.actuator->updateSettings([&](ActuatorSettings& s) { s.companionPID = mail; });
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(notes, false, free); }), outside);
    desk.actuator->updateSettings([&](ActuatorSettings& s) {
        s.companionPID.reset();
        s.protectedBundleIDs = {"com.apple.Notes"};
    });
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(notes, false, free); }),
              "that app is on the list Lanternfly does not look at or touch");
    EXPECT_EQ(refusal([&] { desk.actuator->checkAllowed(mail, false, free); }), "");

    // The program itself is the context's process but never the last acted on.
    ActContext own(ToviCore::CancelToken::make(), std::nullopt);
    desk.actuator->noteTarget(ActDesk::ownPID, &own);
    EXPECT_EQ(own.pid(), ActDesk::ownPID);
    EXPECT_EQ(desk.actuator->lastActedPID(), mail);
    desk.actuator->noteTarget(0, &own);
    EXPECT_EQ(own.pid(), ActDesk::ownPID);
}

TEST(Refusals, TheAppThatTakesKeysWithoutATarget) {
    ActDesk desk(withAgent());
    const auto mail = desk.pid("mail"), notes = desk.pid("notes");
    const auto look = desk.look();
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(refusal([&] { (void)desk.actuator->untargetedPID(nullptr, true, context); }),
              "there is no app in front to send that to; open or switch to an app first");
    EXPECT_EQ(desk.actuator->untargetedPID(&look, true, context), mail);
    EXPECT_EQ(desk.actuator->untargetedInputApp(&look)->name, "Mail");
    EXPECT_FALSE(desk.actuator->untargetedInputApp(nullptr));

    // Notes came forward by itself: the keys still go to Mail, brought back to the front.
    desk.actuator->observeForActivations(look.id);
    desk.sim->apply(ToviSim::Effect::activateApp("notes"));
    ActContext back(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(desk.actuator->untargetedPID(&look, true, back), mail);
    EXPECT_EQ(back.notes(), (std::vector<std::string>{"brought Mail back to the front"}));
    ActContext quiet(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(desk.actuator->untargetedPID(&look, false, quiet), mail);
    EXPECT_TRUE(quiet.notes().empty());

    // Notes brought forward by an action of this look: the newest activation takes the keys.
    desk.actuator->noteActivated(notes);
    ActContext activated(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(desk.actuator->untargetedPID(&look, true, activated), notes);
    EXPECT_TRUE(activated.notes().empty());

    // A security dialog in front has the keyboard.
    desk.sim->apply(ToviSim::Effect::activateApp("agent"));
    ActContext dialog(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(refusal([&] { (void)desk.actuator->untargetedPID(&look, true, dialog); }),
              "a system dialog has the keyboard; that one is for you");
    EXPECT_TRUE(MacActuator::holderIsOffLimits(desk.pid("agent"), std::nullopt));
    EXPECT_FALSE(MacActuator::holderIsOffLimits(mail, std::nullopt));

    // The app meant has quit.
    desk.sim->apply(ToviSim::Effect::activateApp("mail"));
    desk.actuator->observeForActivations(look.id + 1);  // a newer look: the activations are gone
    desk.sim->apply(ToviSim::Effect::quitApp("mail"));
    desk.sim->apply(ToviSim::Effect::activateApp("notes"));
    ActContext quit(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(refusal([&] { (void)desk.actuator->untargetedPID(&look, true, quit); }),
              "the app this was meant for has quit; look again");

    // An app-only look goes to its app.
    ToviCore::Observation appOnly;
    appOnly.app = ToviCore::AppInfo{"Notes", "com.apple.Notes", notes};
    ActContext plain(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(desk.actuator->untargetedPID(&appOnly, true, plain), notes);
}

// Mail in front; Spotlight's panel, and a panel of Notes with a password
// field, can take the keyboard when they show.
ToviSim::Scene withPanels() {
    auto scene = Testing::mailScene();
    auto& spotlight = ToviSim::Library::addLauncher(scene);
    spotlight.windows.front().shown = false;
    for (auto& app : scene.apps)
        if (app.key == "notes") {
            auto& panel = app.addWindow(ToviSim::WindowSpec::make("Unlock", P::makeRect(500, 600, 300, 120), "unlock"));
            panel.layer = 3;
            panel.holdsKeyboard = true;
            panel.shown = false;
            panel.add(ToviSim::NodeSpec::secureField("secret").withFrame(P::makeRect(520, 640, 200, 24)).focusedNode());
        }
    auto& agent = scene.addApp(ToviSim::AppSpec::make("SecurityAgent", "com.apple.SecurityAgent", "agent"));
    agent.policy = P::ActivationPolicy::accessory;
    auto& dialog = agent.addWindow(ToviSim::WindowSpec::make("Password", P::makeRect(500, 300, 300, 200), "password"));
    dialog.holdsKeyboard = true;
    dialog.shown = false;
    dialog.add(ToviSim::NodeSpec::secureField("agent.secret").withFrame(P::makeRect(520, 340, 200, 24)).focusedNode());
    return scene;
}

TEST(Refusals, APanelThatHoldsTheKeyboardWhileAnotherAppIsInFront) {
    ActDesk desk(withPanels());
    const auto mail = desk.pid("mail"), spotlight = desk.pid("spotlight");
    const auto look = desk.look();
    desk.actuator->observeForActivations(look.id);
    desk.sim->apply(ToviSim::Effect::openWindow("spotlight.panel"));
    ASSERT_EQ(desk.sim->frontmostPid(), mail);

    // A panel nobody brought up for this look: the keys do not go to Mail behind its back.
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(refusal([&] { (void)desk.actuator->untargetedPID(&look, true, context); }),
              "another app's panel has the keyboard (Spotlight); look again");
    EXPECT_FALSE(desk.actuator->untargetedInputApp(&look));

    // An app-only look takes the panel that holds the keyboard at once.
    ToviCore::Observation appOnly;
    appOnly.app = ToviCore::AppInfo{"Mail", "com.apple.mail", mail};
    ActContext plain(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(desk.actuator->untargetedPID(&appOnly, true, plain), spotlight);

    // Just after the launcher combination (noted with Mail holding the keyboard before), the panel is
    // the newest activation: without adopting only for this call, with adopting for the look.
    desk.actuator->noteKeyHolder(mail);
    ActContext asked(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(desk.actuator->untargetedPID(&look, false, asked), spotlight);
    EXPECT_TRUE(desk.actuator->activations().pids().empty());
    ActContext adopted(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(desk.actuator->untargetedPID(&look, true, adopted), spotlight);
    EXPECT_EQ(desk.actuator->activations().pids(), (std::vector<std::int32_t>{spotlight}));
    // Two seconds later the noted holder no longer counts, but the recorded activation does.
    desk.clock.advance(2.5);
    ActContext later(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(desk.actuator->untargetedPID(&look, true, later), spotlight);
}

TEST(Refusals, ASecurityDialogOrAPasswordFieldOfAnotherAppHoldsTheKeyboard) {
    ActDesk desk(withPanels());
    const auto mail = desk.pid("mail"), notes = desk.pid("notes");
    const auto look = desk.look();
    desk.sim->apply(ToviSim::Effect::openWindow("password"));
    ASSERT_EQ(desk.sim->frontmostPid(), mail);
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(refusal([&] { (void)desk.actuator->untargetedPID(&look, true, context); }),
              "a system dialog has the keyboard; that one is for you");
    EXPECT_TRUE(MacActuator::holderIsOffLimits(desk.pid("agent"), mail));
    desk.sim->apply(ToviSim::Effect::closeWindow("password"));

    // Notes' panel holds the keyboard in its password field: off limits for keys meant for Mail.
    desk.sim->apply(ToviSim::Effect::openWindow("unlock"));
    EXPECT_TRUE(MacActuator::holderIsOffLimits(notes, mail));
    EXPECT_TRUE(MacActuator::holderIsOffLimits(notes, std::nullopt));
    EXPECT_FALSE(MacActuator::holderIsOffLimits(notes, notes));
    EXPECT_FALSE(MacActuator::holderIsOffLimits(mail, std::nullopt));
}

TEST(Refusals, AFastPressOfASlowAppIsCarriedOutLate) {
    ActDesk desk(Testing::mailScene());
    desk.sim->setResponseDelay("mail", 0.1);
    const auto others = desk.clock.sleeperCount();
    auto pressed =
        ToviTesting::runAsync([&] { return desk.actuator->pressFast(desk.sim->axElement("reply"), "AXPress", true); });
    ASSERT_TRUE(desk.clock.waitForSleepers(others + 1));
    desk.clock.advance(0.03);  // past the press's 0.025 s, the app has not answered
    ASSERT_TRUE(ToviTesting::settles(pressed));
    EXPECT_EQ(pressed.get(), P::AXErrors::success);
    EXPECT_EQ(desk.sim->element("status")->value, P::AttributeValue(""));
    desk.clock.advance(0.08);
    (void)ToviAX::AX::role(desk.sim->axElement("add"));                           // the next call into the desktop
    EXPECT_EQ(desk.sim->element("status")->value, P::AttributeValue("replied"));  // but took the press
}

TEST(Refusals, AFastPressWaitsAtMostAFewMilliseconds) {
    ActDesk desk(Testing::mailScene());
    const auto reply = desk.sim->axElement("reply");
    EXPECT_EQ(desk.actuator->pressFast(reply, "AXPress", true), P::AXErrors::success);
    EXPECT_EQ(desk.actuator->pressFast(reply, "AXNoSuchAction", true), P::AXErrors::actionUnsupported);

    // A hung app: the first press counts as taken after 0.025 s; a repeat within 0.15 s waits the
    // normal time-out and reports what the app said.
    desk.sim->setHung("mail", true);
    desk.clock.advance(1);
    double start = desk.clock.now();
    EXPECT_EQ(desk.onVirtualTime([&] { return desk.actuator->pressFast(reply, "AXPress", true); }, 0.005),
              P::AXErrors::success);
    EXPECT_NEAR(desk.clock.now() - start, 0.025, 1e-6);
    start = desk.clock.now();
    EXPECT_EQ(desk.onVirtualTime([&] { return desk.actuator->pressFast(reply, "AXPress", true); }, 0.005),
              P::AXErrors::cannotComplete);
    EXPECT_NEAR(desk.clock.now() - start, 0.25, 1e-6);
    // The normal time-out is back on the element.
    start = desk.clock.now();
    (void)desk.onVirtualTime([&] { return ToviAX::AX::role(reply); }, 0.005);
    EXPECT_NEAR(desk.clock.now() - start, 0.25, 1e-6);
}

TEST(Refusals, PostedEventsAreDrainedOncePerPost) {
    ActDesk desk(Testing::mailScene());
    const auto mail = desk.pid("mail"), notes = desk.pid("notes");
    auto& poster = desk.actuator->poster();
    const auto token = ToviCore::CancelToken::make();
    desk.actuator->drainPostedEvents(mail, *token);  // nothing posted: no wait
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::move, .point = {150, 150}}, EventDestination::pid(mail),
                             std::nullopt, nullptr, false));
    desk.clock.advance(0.005);
    const double start = desk.clock.now();
    desk.onVirtualTime([&] { desk.actuator->drainPostedEvents(mail, *token); }, 0.005);
    EXPECT_NEAR(desk.clock.now() - start, 0.015, 1e-6);  // until 20 ms after the post
    desk.actuator->drainPostedEvents(mail, *token);      // the same post: no second wait
    desk.actuator->drainPostedEvents(std::nullopt, *token);

    // Another app's post is not waited for, nor one more than 100 ms old.
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::move, .point = {450, 150}}, EventDestination::pid(notes),
                             std::nullopt, nullptr, false));
    desk.actuator->drainPostedEvents(mail, *token);
    desk.clock.advance(0.1);
    desk.actuator->drainPostedEvents(notes, *token);
    EXPECT_NEAR(desk.clock.now() - start, 0.115, 1e-6);
}

}  // namespace
}  // namespace ToviAct
