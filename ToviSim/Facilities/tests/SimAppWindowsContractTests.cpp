/*
 * Runs the shared contract for the agent's own windows on the simulated desktop, then tests what
 * the simulation adds. A window described as an AppWindow is turned into a scene's WindowSpec,
 * added to the agent's process under a key, and then known by its number. The tests hold two views
 * against each other: the app's own list with its visible flag, and the window server's
 * front-to-back rows. The two can differ for a while, since a delayed drop waits for the manual
 * clock to be advanced.
 */
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/tests/AppWindowsContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

using Contract::WatchRecorder;

// TextEdit's document gives the agent's windows another app's window to lie before or behind.
Scene ownScene() {
    Scene scene = Scene::standard();
    auto& editor = scene.addApp(AppSpec::make("TextEdit", "com.apple.TextEdit", "editor"));
    editor.frontmost = true;
    editor.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 900, 650), "editor.notes"));
    return scene;
}

// The key serves as the title too. The number and the visible flag of the given window are not
// carried over; the number comes from the simulation once the window is added.
WindowSpec ownWindow(const std::string& key, const AppWindow& like) {
    WindowSpec spec = WindowSpec::make(key, like.frame, key);
    spec.layer = like.level;
    spec.panel = like.isPanel;
    spec.ignoresMouse = like.ignoresMouseEvents;
    spec.appRole = like.role;
    spec.summoned = like.summoned;
    if (like.isPanel) spec.subrole = "AXFloatingWindow";
    return spec;
}

class SimAppWindowsHarness : public Contract::AppWindowsHarness {
public:
    SimAppWindowsHarness() : sim(clock, ownScene()) {}
    std::shared_ptr<AppWindows> appWindows() override { return sim.desktop()->appWindowsFacility; }
    std::shared_ptr<Windows> windowServer() override { return sim.desktop()->windowsFacility; }
    std::optional<std::uint32_t> addWindow(const AppWindow& like) override {
        // Counted keys, own.1, own.2 and so on, keep the windows apart when several are added.
        const std::string key = "own." + std::to_string(++added);
        sim.addOwnWindow(ownWindow(key, like));
        return sim.window(key)->number;
    }
    bool hideApp() override { return sim.desktop()->workspace().hide(*sim.pidOf("self")); }

    // Declared before sim, whose constructor takes it: members are built in the order of
    // declaration.
    ToviTesting::ManualClock clock;
    SimDesktop sim;
    int added = 0;
};

std::unique_ptr<Contract::AppWindowsHarness> makeSimAppWindows() { return std::make_unique<SimAppWindowsHarness>(); }

// The simulation's side: the windows are the agent's own process's, the
// window server can be slow to drop one, scenes bring their own.
class SimAppWindows : public ::testing::Test {
protected:
    SimAppWindowsHarness h;
    AppWindows& app() { return h.sim.desktop()->appWindows(); }
    std::uint32_t add(const std::string& key, const AppWindow& like) {
        h.sim.addOwnWindow(ownWindow(key, like));
        return h.sim.window(key)->number;
    }
    // Where the window is in the window server's order, front first.
    std::size_t place(const std::string& key) {
        const auto rows = h.sim.windowsFrontToBack();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key == key) return i;
        // A missing window ranks behind all the rest, so a check that one lies further back needs
        // another that it is there.
        return rows.size();
    }
    // Asks the window server's rows, not the app's visible flag, which can change sooner.
    bool listed(std::uint32_t number) {
        for (const auto& w : h.sim.windowsFrontToBack())
            if (w.number == number) return true;
        return false;
    }
};

TEST_F(SimAppWindows, TheyAreWindowsOfTheAgentsOwnProcess) {
    add("own.bar", {.frame = makeRect(500, 780, 440, 56), .isPanel = true, .level = 3, .role = AppWindowRole::bar});
    // Named: of a temporary Scene{}, GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    const Scene plain;
    EXPECT_EQ(h.sim.window("own.bar")->pid, plain.selfPid);
    EXPECT_EQ(h.sim.desktop()->workspace().currentApplication().pid, plain.selfPid);
    EXPECT_LT(place("own.bar"), place("editor.notes")) << "a panel floats over the documents";
}

TEST_F(SimAppWindows, TheWindowServerMayTakeItsTimeToDropAWindow) {
    const auto bar =
        add("own.bar", {.frame = makeRect(500, 780, 440, 56), .isPanel = true, .level = 3, .role = AppWindowRole::bar});
    h.sim.setOrderOutDelay(0.05);
    ASSERT_TRUE(app().orderOut(bar));
    EXPECT_FALSE(app().windows().front().visible) << "the app knows at once";
    EXPECT_TRUE(listed(bar));
    // 0.049 is just short of the 0.05 delay, and 0.001 more reaches it: the window goes when the
    // delay is up, not before.
    h.clock.advance(0.049);
    EXPECT_TRUE(listed(bar));
    h.clock.advance(0.001);
    EXPECT_FALSE(listed(bar));
}

TEST_F(SimAppWindows, OrderedBackAWindowGoesBehindTheOtherAppsWindows) {
    const auto main = add("own.main", {.frame = makeRect(200, 150, 700, 500)});
    ASSERT_LT(place("own.main"), place("editor.notes")) << "a new window comes in front";
    ASSERT_TRUE(app().orderBack(main));
    // This also shows that the window is still listed; place alone would put a missing one last
    // too.
    EXPECT_EQ(h.sim.windowsFrontToBack().back().number, main);
    EXPECT_LT(place("editor.notes"), place("own.main"));
}

TEST_F(SimAppWindows, AWindowComingBackInFrontIsVisibleAgain) {
    const auto bar =
        add("own.bar", {.frame = makeRect(500, 780, 440, 56), .isPanel = true, .level = 3, .role = AppWindowRole::bar});
    WatchRecorder<AppWindowsChange> recorder;
    auto watch = app().watch(recorder.runLoop(), recorder.handler());
    ASSERT_TRUE(app().orderOut(bar));
    h.sim.orderFrontOwnWindow("own.bar");
    EXPECT_TRUE(app().windows().front().visible);
    EXPECT_TRUE(listed(bar));
    h.sim.postOwnNotification(std::string(AppWindowNotification::overlayShown));
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.values().back().notification, AppWindowNotification::overlayShown);
}

TEST_F(SimAppWindows, AMovedWindowIsListedAtItsNewFrameAndOnlyOwnWindowsMove) {
    add("own.marker", {.frame = makeRect(100, 100, 80, 80), .ignoresMouseEvents = true, .isPanel = true, .level = 102});
    h.sim.moveOwnWindow("own.marker", makeRect(400, 300, 80, 80));
    EXPECT_EQ(app().windows().front().frame, makeRect(400, 300, 80, 80));
    // Kept from before the call to compare with the frame after it: the window is TextEdit's, so
    // the move leaves it alone.
    const Rect notes = h.sim.window("editor.notes")->frame;
    h.sim.moveOwnWindow("editor.notes", makeRect(0, 0, 10, 10));
    EXPECT_EQ(h.sim.window("editor.notes")->frame, notes);
}

TEST_F(SimAppWindows, AWindowThatLetsClicksThroughIsNotWhatAClickHits) {
    // The glow has the same frame as TextEdit's window, so the click at (500, 400) falls inside
    // both and still reaches TextEdit.
    add("own.glow", {.frame = makeRect(100, 100, 900, 650), .ignoresMouseEvents = true, .level = 3});
    h.sim.person().click({500, 400});
    EXPECT_EQ(h.sim.frontmostPid(), h.sim.pidOf("editor"));
    EXPECT_TRUE(app().windows().front().ignoresMouseEvents);
}

TEST_F(SimAppWindows, CapturesLeaveThemOut) {
    ScopedDesktop scoped(h.sim.desktop());
    ScreenCapture& capture = desktop().screenCapture();
    const auto before = capture.captureRect(makeRect(150, 150, 400, 300));
    // From (100, 100) to (700, 500), the window covers the whole captured area, which ends at
    // (550, 450), so it cannot be left out merely by lying elsewhere.
    add("own.main", {.frame = makeRect(100, 100, 600, 400)});
    EXPECT_EQ(capture.captureRect(makeRect(150, 150, 400, 300)).picture.differingPixels(before.picture), 0);
    EXPECT_TRUE(listed(h.sim.window("own.main")->number)) << "yet the window server lists it";
}

TEST_F(SimAppWindows, ASceneBringsItsOwnWindows) {
    Scene scene = ownScene();
    WindowSpec card = WindowSpec::make("Card", makeRect(600, 300, 320, 200), "own.card");
    card.panel = true;
    card.layer = 3;
    card.appRole = AppWindowRole::readingCard;
    // Set before the desktop is built from the scene. The fixture's simulation already has its
    // scene, hence a second clock and desktop here.
    scene.selfWindows.push_back(card);
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    const auto windows = sim.desktop()->appWindows().windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].role, AppWindowRole::readingCard);
    EXPECT_TRUE(windows[0].visible);
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
// A suite is instantiated in the namespace that declares it; Sim becomes the prefix of its tests'
// names.
INSTANTIATE_TEST_SUITE_P(Sim, AppWindowsContract,
                         ::testing::Values(AppWindowsHarnessFactory(ToviSim::makeSimAppWindows)));
}  // namespace ToviPlatform::Contract
