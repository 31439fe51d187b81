/*
 * Builds simulated desktops, reads the chosen app's accessibility tree from them and checks the
 * listed items and the statistics of the reading. A scene is described first, then turned into a
 * SimDesktop and put in place by ScopedDesktop, and after that the window rows and the tree are
 * read. Time comes from a clock the test owns, so budgets, delays and deadlines are checked in
 * virtual seconds. SimScene serves scenes written by hand, LibraryLook the named library scenes.
 * The last tests join a reading with the state of a watcher to decide whether the reading may be
 * used again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <set>

#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Tree/DesktopAX.h"
#include "ToviSense/Tree/TreeCache.h"
#include "ToviSense/Tree/WindowList.h"
#include "ToviAX/Accessibility/AX.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/JumpClock.h"

namespace ToviSense {
namespace {

using namespace ToviSim;
using ToviPlatform::makeRect;

// A desktop scene with the reader's arguments at hand.
struct SimScene {
    // Declared before `sim`, which is built with this clock. Members are destroyed in reverse
    // order, so the scoped desktop goes first, then the simulation, then the clock.
    ToviCore::ManualClock clock{10};
    Scene scene = Scene::standard();
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ToviPlatform::ScopedDesktop> scoped;

    // Call it after the apps, windows and displays have been added to `scene`. The simulation has
    // to exist before its desktop can be put in scope, hence the order of the two lines.
    void start() {
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ToviPlatform::ScopedDesktop>(sim->desktop());
    }
    // Also answers before start(): `sim` is null then, the first test fails and the pointer is not
    // followed.
    bool ready() const { return sim && sim->desktop()->accessibilityFacility && sim->desktop()->windowsFacility; }

    // Takes the window rows and the start time anew on each call, so a second read after a change
    // in the simulation works from the current window list. The one budget goes into both the
    // options and the arguments. A key the simulation does not know gives pid 0 instead of
    // stopping the test here.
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

// Keeps the order of the listing, so a test can compare the result with an expected sequence as
// well as search it.
std::vector<std::string> labels(const LiveSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items) out.push_back(i.info.label);
    return out;
}
bool has(const std::vector<std::string>& all, const std::string& label) {
    return std::find(all.begin(), all.end(), label) != all.end();
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in the body of a
// test. Inside a helper it would leave the helper, and the test would run on.
#define NEEDS_SIM(s) \
    if (!(s).ready()) GTEST_SKIP() << "the simulated desktop has no accessibility yet"

// The base members are ready before this constructor body runs, so it can fill `scene` and call
// start() as its last step. A test that uses it gets a running desktop and adds nothing to the
// scene.
struct EditorScene : SimScene {
    EditorScene() {
        auto& editor = scene.addApp(AppSpec::make("TextEdit", "com.apple.TextEdit", "editor"));
        editor.frontmost = true;
        auto& win = editor.addWindow(WindowSpec::make("Notes.txt", makeRect(200, 120, 800, 600), "doc"));
        win.add(NodeSpec::button("Close").withFrame(makeRect(210, 130, 60, 20)));
        win.add(NodeSpec::button("Share").withFrame(makeRect(280, 130, 60, 20)));
        win.add(NodeSpec::checkBox("Wrap", true).withFrame(makeRect(350, 130, 80, 20)));
        // The focused node of the scene. Its two-line value lets a test recognise the text area by
        // how its text begins.
        win.add(NodeSpec::textArea("body", "Dear Ada,\nthe plans are ready.")
                    .withFrame(makeRect(210, 160, 780, 540))
                    .focusedNode());
        // The sheet belongs to the window with key "doc" and starts hidden, so the first reading
        // of a test sees the document alone. Its button spans x 600 to 680 and y 320 to 344,
        // inside the sheet's 300 to 700 and 150 to 350.
        auto& sheet = editor.addWindow(WindowSpec::sheet("save", "doc", makeRect(300, 150, 400, 200)));
        sheet.shown = false;
        sheet.add(NodeSpec::button("Save").withFrame(makeRect(600, 320, 80, 24)));
        // Pressing this menu item has the same effect that the tests apply directly through the
        // simulation.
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
    // Status 0 is what a reading gives when the top window was found; the table in
    // WindowStatusesAndTheirNotices shows the other outcomes.
    EXPECT_EQ(snap.stats["axWindowStatus"], 0);
    EXPECT_EQ(snap.stats["axEmptyReason"], 0);
    EXPECT_EQ(snap.stats["axEmitted"], static_cast<double>(snap.items.size()));
    EXPECT_GT(snap.stats["axCalls"], 0);
    EXPECT_EQ(snap.stats["axTimeouts"], 0);
    bool focusedArea = false;
    // Each focused item overwrites the result, so the last one decides, and with no focused item
    // it stays false. Comparing find() with 0 asks that the value begins with the text, not merely
    // contains it.
    for (const auto& i : snap.items)
        if (i.info.focused) focusedArea = i.rawRole == "AXTextArea" && i.info.value.find("Dear Ada") == 0;
    EXPECT_TRUE(focusedArea);
    // The sheet, once shown, is read first.
    s.sim->apply(Effect::showSheet("save"), "editor");
    // The first snapshot was taken before the sheet appeared, so a new reading is needed.
    auto withSheet = s.read("editor");
    // Stops the test here if nothing was listed, because front() on an empty list is undefined.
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
    // Looks at the future without waiting, then moves the clock 5 ms each time a sleeper is found.
    // The 150 ms budget is used up after about 30 such moves; the step limit keeps a reader that
    // never finishes from holding the loop for good.
    for (int step = 0; step < 100000 && reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++step)
        if (s.clock.waitForSleepers(1, 0.2)) s.clock.advance(0.005);
    // get() would block on a reading that is still running, so the test first makes sure that it
    // settles.
    ASSERT_TRUE(ToviTesting::settles(reading));
    auto snap = reading.get();
    EXPECT_TRUE(snap.items.empty());
    // At least one request has to have run out of time; an empty listing alone would not show that
    // the deadline was the cause.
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
    auto& web =
        win.add(NodeSpec::webArea("page", "https://example.com/shop", "Shop").withFrame(makeRect(0, 80, 1440, 740)));
    // Five links, 30 apart: "Item 0" starts at y 100 and "Item 4" at y 220. Finding the last one
    // shows that the siblings before it did not end the walk.
    for (int i = 0; i < 5; ++i)
        web.add(NodeSpec::link("Item " + std::to_string(i), "https://example.com/" + std::to_string(i))
                    .withFrame(makeRect(20, 100.0 + 30 * i, 200, 20)));
    auto& table = web.add(NodeSpec::list("cart").withFrame(makeRect(600, 100, 400, 300)));
    auto& tea = table.add(NodeSpec::row("Tea", 0).withFrame(makeRect(600, 100, 400, 20)));
    // The row comes with nested children, and both levels get frames by hand. The inner one spans
    // x 604 to 704 and y 102 to 118, within the row's 600 to 1000 and 100 to 120. The indexing
    // relies on row() having created these children.
    tea.children[0].frame = makeRect(600, 100, 400, 20);
    tea.children[0].children[0].frame = makeRect(604, 102, 100, 16);
    s.start();
    NEEDS_SIM(s);
    // The bundle identifier is handed over here as well; the other tests that call this helper
    // leave it empty.
    auto snap = s.read("chrome", 400, {0, 0, 1440, 900}, std::string("com.google.Chrome"));
    EXPECT_EQ(snap.url, "https://example.com/shop");
    EXPECT_EQ(snap.stats["axWeb"], 1);
    EXPECT_TRUE(has(labels(snap), "Item 4"));
    // The list inside the page is walked into its rows.
    bool row = false;
    // Once a match is found the flag stays true, whatever rows follow. The role is checked too, so
    // a plain text "Tea" would not pass for the row.
    for (const auto& i : snap.items) row = row || (i.rawRole == "AXRow" && i.info.label == "Tea");
    EXPECT_TRUE(row);
}

TEST(SimScenes, FocusOutsideTheTopWindow) {
    SimScene s;
    auto& notes = s.scene.addApp(AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    // A floating palette on top; the keys stay with the document window behind it.
    auto& front = notes.addWindow(WindowSpec::make("Front", makeRect(100, 100, 600, 400), "front"));
    front.subrole = "AXFloatingWindow";
    front.layer = 3;
    // This button ends at x 190 and y 130, while the back window starts at 300 on both axes, so
    // the two windows' contents do not overlap.
    front.add(NodeSpec::button("On top").withFrame(makeRect(110, 110, 80, 20)));
    auto& back = notes.addWindow(WindowSpec::make("Back", makeRect(300, 300, 600, 400), "back"));
    // The field lies in the part of the back window that the palette leaves free: it starts at x
    // 700, where the palette ends, and at y 650, below the palette's bottom edge at 500.
    back.add(NodeSpec::textField("hidden", "x").withFrame(makeRect(700, 650, 100, 20)).focusedNode());
    s.start();
    NEEDS_SIM(s);
    auto snap = s.read("notes");
    // The palette is the top window; the focused window is the document behind it, whose focused
    // field is listed (first) and marked, and what shows of the palette is listed too.
    EXPECT_EQ(snap.stats["axWindowStatus"], 0);
    // The title comes from the window that holds the focus, not from the one on top.
    EXPECT_EQ(snap.windowTitle, "Back");
    // The checks below index both items, so the count has to hold first.
    ASSERT_EQ(snap.items.size(), 2u);
    EXPECT_TRUE(snap.items[0].info.focused);
    EXPECT_EQ(snap.items[0].info.value, "x");
    EXPECT_EQ(snap.items[1].info.label, "On top");
}

TEST(SimScenes, AWindowOnTheSecondDisplay) {
    SimScene s;
    // The second display lies left of the main one, so its x coordinates are negative and end at
    // 0, where the main display begins.
    s.scene.displays.push_back(
        DisplaySpec{.id = 2, .frame = makeRect(-1920, 0, 1920, 1080), .scale = 1, .main = false});
    auto& app = s.scene.addApp(AppSpec::make("Preview", "com.apple.Preview", "preview"));
    app.frontmost = true;
    auto& win = app.addWindow(WindowSpec::make("Scan", makeRect(-1800, 100, 800, 600), "scan"));
    win.add(NodeSpec::button("Rotate").withFrame(makeRect(-1790, 110, 80, 20)));
    s.start();
    NEEDS_SIM(s);
    // The same window is read twice with different screens. It spans x -1800 to -1000, so it lies
    // inside the first screen and shares no point with the second, which starts at 0.
    auto left = s.read("preview", 400, {-1920, 0, 1920, 1080});
    EXPECT_TRUE(has(labels(left), "Rotate"));
    auto main = s.read("preview", 400, {0, 0, 1440, 900});
    EXPECT_FALSE(has(labels(main), "Rotate"));
}

// A library scene read for one look on virtual time: every answer of the
// front application takes `delay` seconds of the clock.
struct LibraryLook {
    // No test that uses this look moves the clock by hand; a reading passes its own delays, so it
    // can run on the test's own thread.
    ToviTesting::JumpClock clock;
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ToviPlatform::ScopedDesktop> scoped;
    ToviCore::AppInfo app;

    // The scoped desktop has to be in place before the workspace is asked for the running
    // application, since that call goes through the global desktop. If no application matches the
    // pid, `app` keeps its defaults. Delays are set by app key, so the scene is looked up again to
    // find the front app's key. With delay 0 nothing is set and the scene's own timing stands.
    LibraryLook(const std::string& name, double delay) {
        sim = std::make_unique<SimDesktop>(clock, Library::named(name));
        scoped = std::make_unique<ToviPlatform::ScopedDesktop>(sim->desktop());
        const auto pid = sim->frontmostPid().value_or(0);
        if (const auto running = ToviPlatform::desktop().workspace().runningApplication(pid))
            app = ToviCore::AppInfo{running->localizedName.value_or(""), running->bundleIdentifier, pid};
        for (const auto& a : Library::named(name).apps)
            if (a.frontmost && delay > 0) sim->setResponseDelay(a.key, delay);
    }
    // Needs no null check for `sim`, because the constructor has already built it.
    bool ready() const { return sim->desktop()->accessibilityFacility && sim->desktop()->windowsFacility; }

    // Call it directly before the reading. The start time is taken here, so anything that moved
    // the clock in between would count as reading time and upset the sums in expectAccounted. The
    // arguments point to this object's clock, so the look has to outlive them.
    TreeReader::ReadArgs args(std::int64_t budgetMS) {
        TreeReader::ReadArgs a;
        a.app = app;
        a.options.maxElements = 220;
        a.options.axBudgetMS = budgetMS;
        a.screen = ToviCore::Rect{0, 0, 1440, 900};
        a.clock = &clock;
        a.startedAt = clock.now();
        a.budgetMS = budgetMS;
        a.rows = WindowList::read();
        return a;
    }
};

std::vector<std::string> listing(const LiveSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items) {
        std::string line = i.info.role + " " + i.info.label;
        if (!i.info.value.empty()) line += " = " + i.info.value;
        if (i.info.focused) line += " (focused)";
        out.push_back(line);
    }
    return out;
}

// The window the app shows in front, as the window server numbers it.
double frontRow(std::int32_t pid) {
    // Returned as a double to compare with the statistics, which are doubles. An app without a
    // window in the list gives -1.
    const auto row = WindowOrder::topmost(WindowList::read(), pid);
    return row ? static_cast<double>(row->number) : -1;
}

// The statistics of one reading, checked against its own clock: the parts
// add up to the time it took, every request cost its delay, and it ended
// within its budget.
void expectAccounted(const LiveSnapshot& snap, double elapsed, double delay, std::int64_t budgetMS) {
    // The keys are checked by name first, so a missing one is reported with its name before at()
    // throws on it.
    const auto& s = snap.stats;
    for (const char* key :
         {"axRoots", "axWalk", "axSecureScan", "axFocus", "axNodes", "axCalls", "axTimeouts", "axEmitted", "axMaxDepth",
          "axWeb", "axWebCut", "axDeadlineMS", "axRootsFound", "axEmptyReason", "axWindowStatus", "axWindowsSkipped"})
        EXPECT_TRUE(s.count(key)) << key;
    // The parts are in milliseconds and `elapsed` is in seconds, hence the factor. Time spent
    // outside the four parts would show up here as a difference.
    EXPECT_NEAR(s.at("axRoots") + s.at("axWalk") + s.at("axSecureScan") + s.at("axFocus"), elapsed * 1000, 1e-6);
    // With a delay of 0.002 s, 12 requests have to take 0.024 s. A request that was not counted,
    // or time that passed without a request, breaks the equation.
    EXPECT_NEAR(s.at("axCalls") * delay, elapsed, 1e-6);
    EXPECT_EQ(s.at("axTimeouts"), 0);
    EXPECT_EQ(s.at("axDeadlineMS"), static_cast<double>(budgetMS));
    EXPECT_EQ(s.at("axEmitted"), static_cast<double>(snap.items.size()));
    // Holds for readings that finish. One that is cut may run slightly over its budget, so
    // LibraryBrowserCutAtItsDeadline makes its own checks.
    EXPECT_LE(elapsed, static_cast<double>(budgetMS) / 1000);
}

// The editor and browser scenes of the library, read as a look reads them:
// the listed items and their statistics, within the look's budget.
TEST(SimScenes, LibraryEditorAndBrowserAreListedWithinTheBudget) {
    // One expected reading. `listing` is compared in order and in full, so an extra or missing
    // item fails too. An empty `url` stands for a scene without a web area and drives those checks
    // as well. `nodes` counts what the walk read, which is more than it listed: 5 for 4 lines in
    // the editor, 24 for 20 in the browser.
    struct Case {
        const char* scene;
        std::vector<std::string> listing;
        std::string title;
        std::optional<std::string> url;
        double nodes;
        double maxDepth;
    };
    const std::vector<Case> cases{
        {"editor",
         {
             "button close button",
             "button minimize button",
             "button zoom button",
             "textarea Document = Quarterly report\n\nRevenue grew eight percent over the last quarter. The new "
             "store opened on time and the team hired two people.\n\nNext steps: review the budget with Ana before "
             "Friday. (focused)",
         },
         "Quarterly report.txt — Edited",
         std::nullopt,
         5,
         1},
        {"browser",
         {
             "button close button",
             "button minimize button",
             "button zoom button",
             "button Back",
             "button Forward",
             "textfield Address and search bar = https://shop.example.com/",
             "button Reload this page",
             "heading Example Tea Shop",
             "statictext Fresh tea, shipped every week.",
             "link Teas",
             "link Gift cards",
             "link Cart",
             "link Checkout",
             "heading Newsletter",
             "statictext Name",
             "textfield Name",
             "statictext Email",
             "textfield Email",
             "checkbox Send me offers = off",
             "button Sign up",
         },
         "Example Tea Shop",
         "https://shop.example.com/",
         24,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        // A new look for each case, so clock, desktop and request counts start afresh. At 2 ms a
        // request, the 400 ms budget has room for 200 requests.
        LibraryLook look(c.scene, 0.002);
        // Skipping leaves the whole test, not just this case.
        if (!look.ready()) GTEST_SKIP() << "the simulated desktop has no accessibility yet";
        const auto args = look.args(400);
        const auto snap = readTree(args);
        // The start time in the arguments is the same one the reader was given, so both measure
        // the same span.
        const double elapsed = look.clock.now() - args.startedAt;
        EXPECT_EQ(listing(snap), c.listing);
        EXPECT_EQ(snap.windowTitle, c.title);
        EXPECT_EQ(snap.url, c.url);
        EXPECT_EQ(snap.hasWebArea, c.url.has_value());
        EXPECT_TRUE(snap.window);
        EXPECT_FALSE(snap.truncated);
        EXPECT_FALSE(snap.cutShort());
        EXPECT_TRUE(snap.secureFrames.empty());
        EXPECT_EQ(snap.pid, look.app.pid);
        EXPECT_EQ(snap.maxElements, 220);
        EXPECT_EQ(snap.startedAt, args.startedAt);
        // A copy, because reading a missing key with [] adds it with the value 0. The snapshot
        // keeps its own statistics untouched, so expectAccounted can still tell that a key is
        // missing.
        auto s = snap.stats;
        EXPECT_EQ(s["axWindowStatus"], 0);
        EXPECT_EQ(s["axRootsFound"], 1);
        EXPECT_EQ(s["axWindowsSkipped"], 0);
        EXPECT_EQ(s["axTopWindow"], frontRow(look.app.pid));
        EXPECT_EQ(s["axTopRow"], frontRow(look.app.pid));
        // These keys have to be absent, not zero, so they are asked for with count(), which adds
        // nothing to the copy.
        EXPECT_FALSE(s.count("axFocusNotTop"));
        EXPECT_FALSE(s.count("axTopUnmatched"));
        EXPECT_FALSE(s.count("axTopByTitle"));
        EXPECT_FALSE(s.count("axHiddenDropped"));
        EXPECT_EQ(s["axWeb"], c.url ? 1 : 0);
        EXPECT_EQ(s["axWebCut"], 0);
        EXPECT_EQ(s["axEmptyReason"], 0);
        // The walk stays under its cap: no secure scan beyond it.
        EXPECT_EQ(s["axSecureScan"], 0);
        EXPECT_EQ(s["axNodes"], c.nodes);
        EXPECT_EQ(s["axMaxDepth"], c.maxDepth);
        expectAccounted(snap, elapsed, 0.002, 400);
    }
}

// A budget too short for the page: the reading ends at its deadline, cut
// short, which the tree cache neither serves nor keeps.
TEST(SimScenes, LibraryBrowserCutAtItsDeadline) {
    LibraryLook look("browser", 0.002);
    if (!look.ready()) GTEST_SKIP() << "the simulated desktop has no accessibility yet";
    // Eight requests' time, fewer than the page takes.
    const auto args = look.args(16);
    const auto snap = readTree(args);
    const double elapsed = look.clock.now() - args.startedAt;
    EXPECT_TRUE(snap.truncated);
    // The full page lists 20 items, as the table in the test before shows, so fewer means that the
    // walk really ended early.
    EXPECT_LT(snap.items.size(), 20u);
    EXPECT_EQ(snap.stats.at("axWebCut"), 0);
    EXPECT_TRUE(snap.cutShort());
    // The second argument alone can forbid storing: the tree was cut, however many items it holds.
    EXPECT_FALSE(TreeCache::shouldStore(static_cast<std::int64_t>(snap.items.size()), snap.cutShort()));
    // The walk stops at the deadline; only the focused-element step and the
    // address may ask a few more questions.
    EXPECT_NEAR(snap.stats.at("axCalls") * 0.002, elapsed, 1e-6);
    // The limit is 16 ms plus three requests of 2 ms, 22 ms or 11 requests. The tiny last term
    // absorbs rounding in the sum of doubles.
    EXPECT_LE(elapsed, 0.016 + 3 * 0.002 + 1e-9);
}

// Every library scene's front application is listed, its password fields
// without their values.
TEST(SimScenes, EveryLibrarySceneIsListed) {
    // New library scenes are covered without a change here. The checks are therefore loose ones
    // that hold for different apps: at least three items, a window title and no empty reason.
    for (const auto& name : Library::sceneNames()) {
        SCOPED_TRACE(name);
        LibraryLook look(name, 0);
        if (!look.ready()) GTEST_SKIP() << "the simulated desktop has no accessibility yet";
        const auto snap = readTree(look.args(400));
        EXPECT_GE(snap.items.size(), 3u);
        EXPECT_EQ(snap.stats.at("axWindowStatus"), 0);
        EXPECT_EQ(snap.stats.at("axEmptyReason"), 0);
        EXPECT_FALSE(snap.windowTitle.empty());
        for (const auto& item : snap.items) {
            if (item.info.secure) {
                // The password field itself stays in the listing; what must be missing is its
                // value.
                EXPECT_EQ(item.info.value, "");
            }
        }
        // The page checks apply to scenes with Safari in front. An app without a bundle identifier
        // compares unequal and skips them.
        if (look.app.bundleID == std::string("com.apple.Safari")) {
            EXPECT_EQ(snap.stats.at("axWeb"), 1);
            EXPECT_TRUE(snap.url && !snap.url->empty());
        }
    }
}

// Window numbers that cannot be learned for the windows named.
class HiddenNumbers : public DesktopAXPort {
public:
    explicit HiddenNumbers(std::set<std::string> titles) : titles_(std::move(titles)) {}
    // Answers "no number" for the listed titles and leaves other windows to the real port. A
    // window without a title counts as "", so it is hidden only if the set holds an empty string.
    std::optional<std::uint32_t> windowID(const AXElement& window) override {
        if (titles_.count(ToviAX::AX::string(window, "AXTitle").value_or(""))) return std::nullopt;
        return DesktopAXPort::windowID(window);
    }

private:
    std::set<std::string> titles_;
};

// The outcomes of the top-window choice on the simulated desktop, with
// the sentence the look tells the model.
TEST(SimScenes, WindowStatusesAndTheirNotices) {
    // Which window rows the reader is given, independent of what the simulation shows. This lets a
    // case hide the list, or the app's own part of it, without changing the scene.
    enum class Rows { all, otherAppsOnly, none };
    struct Case {
        const char* name;
        std::int64_t panelLayer;
        std::set<std::string> hiddenNumbers;
        Rows rows;
        double status;
        std::optional<std::string> notice;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases{
        // A floating panel is read after the document, the top window.
        {"matched", 3, {}, Rows::all, 0, std::nullopt, {"Body", "Bold"}},
        // Without a window list the focused window alone is read.
        {"noIDs", 3, {}, Rows::none, 1, std::nullopt, {"Body"}},
        {"noneOnScreen",
         3,
         {},
         Rows::otherAppsOnly,
         2,
         "Pages is in front but none of its windows is on this screen (minimised, or on another desktop). Use open "
         "Pages to bring one back, or switch_window to another window.",
         {}},
        // A window of the app whose number cannot be learned lies over the
        // document and covers it.
        {"uncertain",
         0,
         {"Fonts"},
         Rows::all,
         3,
         "Lanternfly could not tell which Pages window is on top, so its elements are not listed. Look again; if it "
         "stays, use switch_window with a number from the Windows line.",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimScene s;
        auto& app = s.scene.addApp(AppSpec::make("Pages", "com.apple.Pages", "pages"));
        app.frontmost = true;
        // Panel and document share one frame, so the panel covers the document completely when it
        // counts as lying on top. That is what makes the unknown number in the last case matter.
        auto& panel = app.addWindow(WindowSpec::make("Fonts", makeRect(100, 100, 700, 500), "fonts"));
        panel.subrole = "AXFloatingWindow";
        panel.layer = c.panelLayer;
        panel.add(NodeSpec::button("Bold").withFrame(makeRect(110, 110, 60, 20)));
        auto& doc = app.addWindow(WindowSpec::make("Report", makeRect(100, 100, 700, 500), "report"));
        // The label "Body" comes from the description; the text itself is the value and does not
        // appear among the labels.
        doc.add(NodeSpec::textArea("body", "Dear Ada").withDescription("Body").withFrame(makeRect(110, 300, 600, 200)));
        s.start();
        NEEDS_SIM(s);
        // Filled by hand instead of through SimScene::read, because the rows have to be filtered
        // and the port exchanged.
        auto args = TreeReader::ReadArgs{};
        args.app = ToviCore::AppInfo{"Pages", std::string("com.apple.Pages"), *s.sim->pidOf("pages")};
        args.options.maxElements = 220;
        args.screen = ToviCore::Rect{0, 0, 1440, 900};
        args.clock = &s.clock;
        args.startedAt = s.clock.now();
        args.budgetMS = 400;
        // The standard scene has to bring windows of other apps. Without them `otherAppsOnly`
        // would pass the same empty list as `none`, and the two cases could not give different
        // statuses.
        for (const auto& row : WindowList::read())
            if (c.rows == Rows::all || (c.rows == Rows::otherAppsOnly && row.pid != args.app.pid))
                args.rows.push_back(row);
        HiddenNumbers port(c.hiddenNumbers);
        // Calls the reader template directly, since readTree takes no port.
        const auto snap = TreeReader::read<AXElement>(port, args);
        EXPECT_EQ(snap.stats.at("axWindowStatus"), c.status);
        // The notice is made from the status and the app name. Statuses 0 and 1 have none; 2 and 3
        // explain an empty listing.
        EXPECT_EQ(WindowNotice::text(snap.stats.at("axWindowStatus"), std::string("Pages")), c.notice);
        EXPECT_EQ(labels(snap), c.labels);
    }
}

TEST(SimScenes, TheWatcherHearsTheApp) {
    EditorScene s;
    NEEDS_SIM(s);
    auto watcher = makeDesktopTreeWatcher(s.clock);
    watcher->watch(*s.sim->pidOf("editor"));
    ASSERT_TRUE(watcher->drain());
    // Reuse compares this time with the start of a reading, and positive infinity would never come
    // before one.
    EXPECT_FALSE(std::isinf(watcher->current().attachedAt));
    ToviTesting::Latch heard(1);
    // The listener holds the latch by reference, so the latch has to live as long as notifications
    // can arrive; the test shuts the watcher down while both exist.
    watcher->addListener([&](double, const std::string&) { heard.countDown(); });
    // Taken before the change. Read afterwards, the number might already include the notification
    // and the comparison would fail.
    const auto before = watcher->current().generation;
    s.sim->apply(Effect::showSheet("save"), "editor");
    EXPECT_TRUE(heard.wait());
    // The state is read after another drain, as it was after watch().
    ASSERT_TRUE(watcher->drain());
    EXPECT_GT(watcher->current().generation, before);
    watcher->shutdown();
}

// The watcher's state decides whether a reading may serve a later look: it
// may while the app has said nothing since, and not after it notified.
TEST(SimScenes, AReadingIsReusedUntilTheAppNotifies) {
    EditorScene s;
    NEEDS_SIM(s);
    auto watcher = makeDesktopTreeWatcher(s.clock);
    const auto pid = *s.sim->pidOf("editor");
    watcher->watch(pid);
    ASSERT_TRUE(watcher->drain());
    // Taken before the reading, so a notification that arrives while the tree is being read counts
    // as later and rules out reuse.
    const auto atRead = watcher->current();
    const auto snap = s.read("editor");
    // Asks the watcher and the clock again on each call, so the same snapshot can pass once and
    // fail later.
    auto factsNow = [&] {
        const auto now = watcher->current();
        // Window, element cap and screen are fixed as unchanged, so the answers below depend on
        // the pid, the attachment time and the generation. The attachment may be as old as the
        // reading: nothing moves the clock between watch() and read(), so a strict comparison
        // would refuse a valid reading.
        return TreeCacheFacts{.hasSnapshot = true,
                              .samePID = now.pid == snap.pid,
                              .sameWindow = true,
                              .sameMaxElements = true,
                              .age = s.clock.now() - snap.startedAt,
                              .watchedBeforeSnapshot = now.pid == snap.pid && now.attachedAt <= snap.startedAt,
                              .notifiedSince = now.generation != atRead.generation,
                              .screenChangedSince = false,
                              .screenWatched = true,
                              .hasWebArea = snap.hasWebArea,
                              .truncated = snap.cutShort()};
    };
    ASSERT_TRUE(TreeCache::shouldStore(static_cast<std::int64_t>(snap.items.size()), snap.cutShort()));
    // Makes the reading 1 s old, so the reuse below is not just that of a reading with age 0.
    s.clock.advance(1);
    EXPECT_TRUE(TreeCache::canReuse(factsNow()));
    ToviTesting::Latch heard(1);
    watcher->addListener([&](double, const std::string&) { heard.countDown(); });
    s.sim->apply(Effect::showSheet("save"), "editor");
    ASSERT_TRUE(heard.wait());
    EXPECT_FALSE(TreeCache::canReuse(factsNow()));
    // Watching another app and coming back: attached after the reading, so
    // it can no longer vouch for it.
    watcher->watch(pid + 1000);
    // The clock has moved 1 s since the reading, so this new attachment is later than the
    // reading's start.
    watcher->watch(pid);
    ASSERT_TRUE(watcher->drain());
    auto again = factsNow();
    // The sheet has already raised the generation, which alone would forbid reuse. Clearing that
    // fact leaves the later attachment as the reason for the refusal.
    again.notifiedSince = false;
    EXPECT_FALSE(TreeCache::canReuse(again));
    watcher->shutdown();
}

}  // namespace
}  // namespace ToviSense
