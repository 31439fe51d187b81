/*
 * Runs the shared scrolling and focus contract on the simulated desktop, then tests what only the
 * simulation can stage. One scene serves both: the common contract scene with a floating palette,
 * a second window and another app's panel that holds the keyboard. The tests check where typed
 * keys go as that panel loses and regains them, and what becomes of a press that a slow or hung
 * app failed to answer in time.
 */
#include "ToviPlatform/Desktop/tests/ScrollAndFocusContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviSim {

Scene contractScene();  // SimContractTests.cpp

namespace {

Scene scrollAndFocusScene() {
    Scene scene = contractScene();
    auto& app = scene.apps.front();
    auto& palette = app.addWindow(WindowSpec::make("Palette", makeRect(720, 100, 200, 200), "contract.palette"));
    palette.subrole = "AXFloatingWindow";
    palette.layer = 3;
    auto& notes = app.addWindow(WindowSpec::make("Notes", makeRect(100, 520, 300, 160), "contract.notes"));
    notes.add(NodeSpec::textField("note").withIdentifier("note").withFrame(makeRect(120, 580, 200, 24)).focusedNode());

    auto& launcher = scene.addApp(AppSpec::make("Launcher", "org.lanternfly.launcher", "launcher"));
    // An accessory app whose panel holds the keyboard: typed keys go to its query field while the
    // contract app stays frontmost. The keyboard tests below start from this split.
    launcher.policy = ActivationPolicy::accessory;
    auto& panel = launcher.addWindow(WindowSpec::make("Launcher", makeRect(420, 560, 600, 60), "launcher.panel"));
    panel.subrole = "AXSystemDialog";
    panel.layer = 8;
    panel.holdsKeyboard = true;
    panel.add(
        NodeSpec::textField("query").withIdentifier("query").withFrame(makeRect(440, 575, 560, 30)).focusedNode());
    return scene;
}

std::unique_ptr<Contract::ContractHarness> makeScrollHarness() {
    return std::make_unique<SimHarness>(scrollAndFocusScene(), "contract");
}

// The simulation's side of the same scene: what only it can stage.
class SimKeyboardAndLateActs : public ::testing::Test {
protected:
    SimHarness h{scrollAndFocusScene(), "contract"};
    Accessibility& ax() { return h.sim.desktop()->accessibility(); }
    std::string value(const std::string& key) {
        auto e = h.sim.element(key);
        return e && e->value && e->value->as<std::string>() ? *e->value->as<std::string>() : "<none>";
    }
    pid_t32 focusedPid() {
        auto v = ax().copyAttributeValue(ax().systemWideElement(), AXAttr::focusedApplication);
        // Each step can fail, and all failures give 0, so a test comparing with a real pid fails
        // instead of reading an empty value.
        if (!v.ok() || !v.value || !v.value->as<Element>()) return 0;
        return ax().pid(*v.value->as<Element>()).value.value_or(0);
    }
};

// A slow app does late what it answered -25204 to; a hung one never does,
// even once it answers again.
TEST_F(SimKeyboardAndLateActs, ASlowAppActsLateAndAHungOneNever) {
    struct Case {
        bool hung;
        std::string status;
    };
    for (const Case& c : {Case{.hung = false, .status = "pressed"}, Case{.hung = true, .status = "idle"}}) {
        // Each case gets its own desktop and clock, since a press that lands late would leave the
        // status changed for the next.
        SimHarness fresh{scrollAndFocusScene(), "contract"};
        Accessibility& ax = fresh.sim.desktop()->accessibility();
        Element ok = fresh.sim.axElement("ok");
        // The caller gives up after 0.25 seconds, well before the slow app's 1 second, so both
        // cases return the same error.
        ASSERT_EQ(ax.setMessagingTimeout(ok, 0.25f), AXErrors::success);
        if (c.hung) {
            fresh.sim.setHung("contract", true);
        } else {
            fresh.sim.setResponseDelay("contract", 1.0);
        }
        auto press = ToviTesting::runAsync([&] { return ax.performAction(ok, AXAction::press); });
        // The press must already be waiting on the clock, or the advance would pass before its
        // time-out had started.
        ASSERT_TRUE(fresh.clock.waitForSleepers(1));
        fresh.clock.advance(0.25);
        ASSERT_TRUE(ToviTesting::settles(press));
        EXPECT_EQ(press.get(), AXErrors::cannotComplete) << "hung: " << c.hung;
        // Both obstacles are lifted in both cases, so the app answers again and only the fate of
        // the earlier press can differ.
        fresh.sim.setHung("contract", false);
        fresh.sim.setResponseDelay("contract", 0);
        // Now 0.75 seconds after the press, still short of the 1 second delay, so even the slow
        // app must not have acted. The later advance of 10 goes well past it.
        fresh.clock.advance(0.5);
        EXPECT_EQ(*fresh.sim.element("status")->value->as<std::string>(), "idle") << "hung: " << c.hung;
        fresh.clock.advance(10);
        EXPECT_EQ(*fresh.sim.element("status")->value->as<std::string>(), c.status) << "hung: " << c.hung;
    }
}

TEST_F(SimKeyboardAndLateActs, AClickInTheFrontWindowTakesTheKeysBackFromThePanel) {
    ASSERT_EQ(focusedPid(), *h.sim.pidOf("launcher"));
    // The point lies left of the panel, which starts at x 420, and above its top at 560, so the
    // click cannot land on it.
    h.sim.person().click(Point{400, 400});
    EXPECT_EQ(focusedPid(), *h.sim.pidOf("contract"));
    h.sim.person().type("b");
    EXPECT_EQ(value("name"), "b");
    EXPECT_EQ(value("query"), "");
}

TEST_F(SimKeyboardAndLateActs, AClosingPanelGivesTheKeysBackAndShowingItAgainTakesThem) {
    h.sim.apply(Effect::closeWindow("launcher.panel"));
    EXPECT_EQ(focusedPid(), *h.sim.pidOf("contract"));
    h.sim.person().type("x");
    EXPECT_EQ(value("name"), "x");
    h.sim.apply(Effect::openWindow("launcher.panel"));
    EXPECT_EQ(focusedPid(), *h.sim.pidOf("launcher"));
    h.sim.person().type("y");
    EXPECT_EQ(value("query"), "y");
    // The panel took the keys without bringing its app to the front, so keyboard focus and
    // frontmost app differ again, as at the start.
    EXPECT_EQ(h.sim.frontmostPid(), h.sim.pidOf("contract"));
}

}  // namespace

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, ScrollAndFocusContract, ::testing::Values(HarnessFactory(ToviSim::makeScrollHarness)));
}  // namespace ToviPlatform::Contract
