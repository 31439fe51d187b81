#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

#include "ToviPlatform/Sim/SimDesktop.h"
#include "ToviSense/Tree/DesktopAX.h"
#include "ToviSense/Tree/WindowList.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviSense {
namespace {

using namespace ToviPlatform::Sim;
using ToviPlatform::makeRect;

// A desktop scene with the reader's arguments at hand.
struct SimScene {
    ToviCore::ManualClock clock{10};
    Scene scene = Scene::standard();
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ToviPlatform::ScopedDesktop> scoped;

    void start() {
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ToviPlatform::ScopedDesktop>(sim->desktop());
    }
    bool ready() const { return sim && sim->desktop()->accessibilityFacility && sim->desktop()->windowsFacility; }

    LiveSnapshot read(const std::string& appKey, std::int64_t budgetMS = 400, ToviCore::Rect screen = {0, 0, 1440, 900},
                      std::optional<std::string> bundle = std::nullopt) {
        TreeReader::ReadArgs args;
        args.app = ToviCore::AppInfo{appKey, bundle, sim->pidOf(appKey).value_or(0)};
        args.options.maxElements = 220;
        args.options.axBudgetMS = budgetMS;
        args.screen = screen;
        args.clock = &clock;
        args.startedAt = clock.now();
        args.budgetMS = budgetMS;
        args.rows = WindowList::read();
        return readTree(args);
    }
};

std::vector<std::string> labels(const LiveSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items) out.push_back(i.info.label);
    return out;
}
bool has(const std::vector<std::string>& all, const std::string& label) {
    return std::find(all.begin(), all.end(), label) != all.end();
}

#define NEEDS_SIM(s)                                                            \
    if (!(s).ready()) GTEST_SKIP() << "the simulated desktop has no accessibility yet"

struct EditorScene : SimScene {
    EditorScene() {
        auto& editor = scene.addApp(AppSpec::make("TextEdit", "com.apple.TextEdit", "editor"));
        editor.frontmost = true;
        auto& win = editor.addWindow(WindowSpec::make("Notes.txt", makeRect(200, 120, 800, 600), "doc"));
        win.add(NodeSpec::button("Close").withFrame(makeRect(210, 130, 60, 20)));
        win.add(NodeSpec::button("Share").withFrame(makeRect(280, 130, 60, 20)));
        win.add(NodeSpec::checkBox("Wrap", true).withFrame(makeRect(350, 130, 80, 20)));
        win.add(NodeSpec::textArea("body", "Dear Ada,\nthe plans are ready.")
                    .withFrame(makeRect(210, 160, 780, 540))
                    .focusedNode());
        auto& sheet = editor.addWindow(WindowSpec::sheet("save", "doc", makeRect(300, 150, 400, 200)));
        sheet.shown = false;
        sheet.add(NodeSpec::button("Save").withFrame(makeRect(600, 320, 80, 24)));
        editor.menu("File").add(NodeSpec::menuItem("Save", "s").on("press", Effect::showSheet("save")));
        start();
    }
};

TEST(SimScenes, EditorIsListedWithItsStatistics) {
    EditorScene s;
    NEEDS_SIM(s);
    auto snap = s.read("editor");
    const auto all = labels(snap);
    EXPECT_TRUE(has(all, "Close"));
    EXPECT_TRUE(has(all, "Wrap"));
    EXPECT_EQ(snap.windowTitle, "Notes.txt");
    EXPECT_EQ(snap.stats["axWindowStatus"], 0);
    EXPECT_EQ(snap.stats["axEmptyReason"], 0);
    EXPECT_EQ(snap.stats["axEmitted"], static_cast<double>(snap.items.size()));
    EXPECT_GT(snap.stats["axCalls"], 0);
    EXPECT_EQ(snap.stats["axTimeouts"], 0);
    bool focusedArea = false;
    for (const auto& i : snap.items)
        if (i.info.focused) focusedArea = i.rawRole == "AXTextArea" && i.info.value.find("Dear Ada") == 0;
    EXPECT_TRUE(focusedArea);
    // The sheet, once shown, is read first.
    s.sim->apply(Effect::showSheet("save"), "editor");
    auto withSheet = s.read("editor");
    ASSERT_FALSE(withSheet.items.empty());
    EXPECT_EQ(withSheet.items.front().info.label, "Save");
}

TEST(SimScenes, AHungAppIsCutAtItsDeadline) {
    EditorScene s;
    NEEDS_SIM(s);
    s.sim->setHung("editor", true);
    const double start = s.clock.now();
    // The hung app holds each request on the clock; the test moves time on
    // whenever the reader waits.
    auto reading = ToviTesting::runAsync([&] { return s.read("editor", 150); });
    for (int step = 0; step < 100000 && reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++step)
        if (s.clock.waitForSleepers(1, 0.2)) s.clock.advance(0.005);
    ASSERT_TRUE(ToviTesting::settles(reading));
    auto snap = reading.get();
    EXPECT_TRUE(snap.items.empty());
    EXPECT_GT(snap.stats["axTimeouts"], 0);
    EXPECT_EQ(snap.stats["axEmptyReason"], 4);
    // Each request waits at most the time left (at least 0.02 s).
    EXPECT_LE(s.clock.now() - start, 0.15 + 0.03);
}

TEST(SimScenes, BrowserPageWithItsAddress) {
    SimScene s;
    auto& browser = s.scene.addApp(AppSpec::make("Google Chrome", "com.google.Chrome", "chrome"));
    browser.frontmost = true;
    auto& win = browser.addWindow(WindowSpec::make("Example", makeRect(0, 25, 1440, 800), "main"));
    win.add(NodeSpec::textField("address", "https://example.com/shop")
                .withDescription("Address and search bar")
                .withFrame(makeRect(100, 40, 800, 28)));
    auto& web = win.add(NodeSpec::webArea("page", "https://example.com/shop", "Shop").withFrame(makeRect(0, 80, 1440, 740)));
    for (int i = 0; i < 5; ++i)
        web.add(NodeSpec::link("Item " + std::to_string(i), "https://example.com/" + std::to_string(i))
                    .withFrame(makeRect(20, 100.0 + 30 * i, 200, 20)));
    auto& table = web.add(NodeSpec::list("cart").withFrame(makeRect(600, 100, 400, 300)));
    table.add(NodeSpec::row("Tea", 0).withFrame(makeRect(600, 100, 400, 20)));
    s.start();
    NEEDS_SIM(s);
    auto snap = s.read("chrome", 400, {0, 0, 1440, 900}, std::string("com.google.Chrome"));
    EXPECT_EQ(snap.url, "https://example.com/shop");
    EXPECT_EQ(snap.stats["axWeb"], 1);
    EXPECT_TRUE(has(labels(snap), "Item 4"));

}

TEST(SimScenes, FocusOutsideTheTopWindow) {
    SimScene s;
    auto& notes = s.scene.addApp(AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    auto& front = notes.addWindow(WindowSpec::make("Front", makeRect(100, 100, 600, 400), "front"));
    front.add(NodeSpec::button("On top").withFrame(makeRect(110, 110, 80, 20)));
    auto& back = notes.addWindow(WindowSpec::make("Back", makeRect(300, 300, 600, 400), "back"));
    back.add(NodeSpec::textField("hidden", "x").withFrame(makeRect(700, 650, 100, 20)).focusedNode());
    s.start();
    NEEDS_SIM(s);
    auto snap = s.read("notes");
    // The front window is the top; the focused field of the window behind
    // it is still listed, and marked, as the part of it that shows.
    EXPECT_EQ(snap.stats["axWindowStatus"], 0);
    EXPECT_EQ(snap.windowTitle, "Front");
    ASSERT_EQ(snap.items.size(), 2u);
    EXPECT_EQ(snap.items[0].info.label, "On top");
    EXPECT_TRUE(snap.items[1].info.focused);
    EXPECT_EQ(snap.items[1].info.value, "x");
}

TEST(SimScenes, AWindowOnTheSecondDisplay) {
    SimScene s;
    s.scene.displays.push_back(DisplaySpec{.id = 2, .frame = makeRect(-1920, 0, 1920, 1080), .scale = 1, .main = false});
    auto& app = s.scene.addApp(AppSpec::make("Preview", "com.apple.Preview", "preview"));
    app.frontmost = true;
    auto& win = app.addWindow(WindowSpec::make("Scan", makeRect(-1800, 100, 800, 600), "scan"));
    win.add(NodeSpec::button("Rotate").withFrame(makeRect(-1790, 110, 80, 20)));
    s.start();
    NEEDS_SIM(s);
    auto left = s.read("preview", 400, {-1920, 0, 1920, 1080});
    EXPECT_TRUE(has(labels(left), "Rotate"));
    auto main = s.read("preview", 400, {0, 0, 1440, 900});
    EXPECT_FALSE(has(labels(main), "Rotate"));
}

TEST(SimScenes, TheWatcherHearsTheApp) {
    EditorScene s;
    NEEDS_SIM(s);
    auto watcher = makeDesktopTreeWatcher(s.clock);
    watcher->watch(*s.sim->pidOf("editor"));
    ASSERT_TRUE(watcher->drain());
    EXPECT_FALSE(std::isinf(watcher->current().attachedAt));
    ToviTesting::Latch heard(1);
    watcher->addListener([&](double, const std::string&) { heard.countDown(); });
    const auto before = watcher->current().generation;
    s.sim->apply(Effect::showSheet("save"), "editor");
    EXPECT_TRUE(heard.wait());
    ASSERT_TRUE(watcher->drain());
    EXPECT_GT(watcher->current().generation, before);
    watcher->shutdown();
}

}  // namespace
}  // namespace ToviSense
