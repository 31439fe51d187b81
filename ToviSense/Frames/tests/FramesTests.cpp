// Displays, picture sizes, the change grid and settling on the simulated desktop.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <utility>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Frames/ChangeGrid.h"
#include "ToviSense/Frames/DisplayList.h"
#include "ToviSense/Frames/FrameFeed.h"
#include "ToviSense/Frames/ScreenSettler.h"
#include "ToviSense/Tree/DesktopAX.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/SteppingSleeper.h"

namespace ToviSense {
namespace {

using namespace ToviPlatform;
using namespace ToviSim;

TEST(Geometry, ImageSizeScalesDownToEvenSides) {
    // At scale 2 the display has 2880 × 1800 backing pixels. The limit of 1568 on the longer side
    // shrinks them by 1568 / 2880, about 0.544, and 1800 becomes 980.
    EXPECT_EQ(Geometry::imageSize(1440, 900, 2, 1568), (Geometry::PixelSize{1568, 980}));
    EXPECT_EQ(Geometry::imageSize(1440, 900, 1, 4000), (Geometry::PixelSize{1440, 900}));  // never up
    EXPECT_EQ(Geometry::imageSize(101, 51, 0.5, 4000), (Geometry::PixelSize{102, 52}));    // scale below 1 ignored
    EXPECT_EQ(Geometry::imageSize(0, 0, 2, 4000), (Geometry::PixelSize{2, 2}));
    EXPECT_EQ(Geometry::imageSize(3000, 10, 1, 0), (Geometry::PixelSize{16, 2}));  // the limit is at least 16
}

TEST(ChangeGrid, CountsChangedCellsOnly) {
    Picture a(640, 400, Colour::white());
    Picture b = a;
    b.fill({0, 0, 20, 20}, Colour::black());  // inside the first 20 × 20 cell
    auto ga = ChangeGrid::measure(a), gb = ChangeGrid::measure(b);
    ASSERT_TRUE(ga && gb);
    EXPECT_EQ(ga->changedCells(*ga), 0);
    EXPECT_EQ(ga->changedCells(*gb), 1);
    // Both pictures are plain white, so only their sizes differ: grids of pictures of different
    // sizes count as changed in each of the 32 × 20 = 640 cells.
    EXPECT_EQ(ga->changedCells(*ChangeGrid::measure(Picture(320, 200, Colour::white()))), 640);
    EXPECT_FALSE(ChangeGrid::measure(Picture()));
}

TEST(ChangeGrid, MeansAreThoseOfTheSampledPixelsOfEachCell) {
    // Odd sizes, narrower and wider than the grid: every second pixel of every second row counts for its cell.
    for (const auto& [w, h] : {std::pair{97, 61}, std::pair{31, 19}, std::pair{641, 403}}) {
        Picture p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.setPixel(x, y, Colour::rgb(std::uint8_t(x * 7 + y), std::uint8_t(x * y), std::uint8_t(y * 13)));
        std::array<double, ChangeGrid::cols * ChangeGrid::rows> sums{}, counts{};
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2) {
                const Colour c = p.pixel(x, y);
                // The order of the integer operations matters: the row is cut to a whole number
                // before it is multiplied by the columns. In the 97 × 61 picture, pixel (50, 30)
                // lies in row 30 × 20 / 61 = 9 and column 50 × 32 / 97 = 16, so in cell 9 × 32 +
                // 16 = 304.
                const auto cell = std::size_t(y * ChangeGrid::rows / h * ChangeGrid::cols + x * ChangeGrid::cols / w);
                // The weights 77, 150 and 29 add up to 256, so dividing by 256 keeps the mean
                // within 0 to 255.
                sums[cell] += (77.0 * c.red + 150.0 * c.green + 29.0 * c.blue) / 256;
                counts[cell] += 1;
            }
        const auto grid = ChangeGrid::measure(p);
        ASSERT_TRUE(grid);
        // In the 31 × 19 picture only 16 × 10 pixels are sampled, so 160 of the 640 cells have a
        // sample. The others are expected to have a mean of 0, which also avoids dividing by a
        // count of 0.
        for (std::size_t i = 0; i < sums.size(); ++i)
            ASSERT_NEAR(grid->means[i], counts[i] ? sums[i] / counts[i] : 0, 1e-3) << w << "x" << h << " cell " << i;
    }
}

using ToviTesting::SteppingSleeper;

// A simulated desktop with Notes in front, on a clock the tests move themselves, so the settle
// times are those of that clock. The order of the members matters: they are destroyed from the
// last to the first, so the scoped desktop goes before the simulation it was made from, and that
// before its clock.
struct SettleFixture : ::testing::Test {
    ToviCore::ManualClock clock;
    SteppingSleeper stepper{clock};
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ScopedDesktop> scoped;

    void SetUp() override {
        Scene scene = Scene::standard();
        auto& app = scene.addApp(AppSpec::make("Notes", "com.apple.Notes", "notes"));
        app.frontmost = true;
        auto& main = app.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 500, 400), "main"));
        main.add(NodeSpec::textField("field").withFrame(makeRect(120, 140, 300, 24)));
        auto late = WindowSpec::make("New Note", makeRect(300, 200, 400, 300), "late");
        // Appears by itself half a second into the scene, so a test that needs the screen to stay
        // still for longer first calls lateWindowShown.
        late.appearAfter = 0.5;
        app.addWindow(late);
        auto second = WindowSpec::make("Second", makeRect(700, 300, 400, 300), "second");
        second.shown = false;
        app.addWindow(second);
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ScopedDesktop>(sim->desktop());
    }
    ScreenSettler settler() { return ScreenSettler({.clock = &clock, .sleeper = &stepper}); }
    // Looks seldom while it waits for a window: each look paints the screen.
    ScreenSettler slowLooking() {
        return ScreenSettler({.clock = &clock, .sleeper = &stepper, .pollMS = 250, .windowGraceMS = 750});
    }
    static ToviCore::ActionResult pressed(const std::string& keys) {
        return ToviCore::ActionResult::success("pressed " + keys + " in Notes", "hid-events");
    }
    // A result for Notes, with its process.
    ToviCore::ActionResult inNotes(std::string message) const {
        auto result = ToviCore::ActionResult::success(std::move(message), "workspace");
        result.app = ToviCore::AppInfo{.name = "Notes", .bundleID = "com.apple.Notes", .pid = *sim->pidOf("notes")};
        return result;
    }
    // Past the late window's appearance: nothing changes by itself any more.
    void lateWindowShown() { clock.advance(1); }
    // The scene as it started, on the clock as it is.
    void fresh() {
        // The old desktop is let go before the simulation under it, as on destruction. The clock
        // runs on, so the new scene's late window is due half a second from now, and
        // lateWindowShown steps past it.
        scoped.reset();
        sim.reset();
        SetUp();
        lateWindowShown();
    }
};

TEST_F(SettleFixture, DisplaysAreListed) {
    auto displays = Displays::all();
    ASSERT_FALSE(displays.empty());
    EXPECT_EQ(displays[0].frame, (ToviCore::Rect{0, 0, 1440, 900}));
    EXPECT_EQ(displays[0].scale, 2);
}

TEST_F(SettleFixture, EndsEarlyWhenNothingChanges) {
    auto s = settler();
    const double ms = s.settle(ToviCore::Action::Scroll{.dy = 3}, ToviCore::ActionResult{}, nullptr);
    // 150 is the default quietMS. A scroll awaits no window, so the settle is over before the late
    // window would appear at 500 ms.
    EXPECT_NEAR(ms, 150, 1);
    ASSERT_TRUE(s.lastOutcome());
    EXPECT_EQ(s.lastOutcome()->endedBy, ScreenSettler::EndedBy::quiet);
    EXPECT_EQ(s.lastSawChange(), false);
}

TEST_F(SettleFixture, WaitsForALateWindow) {
    auto s = settler();
    const double ms = s.settle(ToviCore::Action::Key{.combo = "cmd+n"}, pressed("cmd+n"), nullptr);
    // The window comes at 500 ms, and the screen then has to be quiet for another 150; the upper
    // bound leaves room for the polls of 50 ms.
    EXPECT_GE(ms, 500 + 150);
    EXPECT_LT(ms, 900);
    EXPECT_EQ(s.lastSawChange(), true);
    ASSERT_TRUE(s.lastOutcome()->responsiveMS);
    EXPECT_NEAR(*s.lastOutcome()->responsiveMS, 500, 50);
}

// The act's answer was on the screen before the settle's first frame: a new
// title, a window the act opened. Told of the act, the settle counts it and
// waits only for a still screen; not told, it cannot see it.
TEST_F(SettleFixture, AnAnswerThatLandedDuringTheActNeedsOnlyAStillScreen) {
    struct Case {
        const char* name;
        ToviCore::Action action;
        Effect answer;
    };
    const std::vector<Case> cases{
        {"a save renames the window", ToviCore::Action::Key{.combo = "cmd+s"}, Effect::setTitle("main", "Saved")},
        {"a menu opened a window", ToviCore::Action::Menu{.path = {"File", "New"}}, Effect::openWindow("second")},
    };
    // Each case runs twice on a fresh scene: once told of the act by beforeAct, once not. The
    // effect is applied before settle is called, so the settler that was not told takes the
    // changed screen as its starting point and finds no change.
    for (const auto& c : cases) {
        fresh();
        auto s = settler();
        s.beforeAct();
        sim->apply(c.answer);
        const double ms = s.settle(c.action, pressed("it"), nullptr);
        EXPECT_NEAR(ms, ScreenSettler::Setup{}.stillMS, 1) << c.name;
        EXPECT_EQ(s.lastSawChange(), true) << c.name;
        EXPECT_TRUE(s.lastOutcome()->answeredInAct) << c.name;
        EXPECT_EQ(s.lastOutcome()->responsiveMS, 0) << c.name;

        fresh();
        auto blind = slowLooking();
        sim->apply(c.answer);
        EXPECT_GE(blind.settle(c.action, pressed("it"), nullptr), 750) << c.name << ": the grace, spent whole";
        EXPECT_EQ(blind.lastSawChange(), false) << c.name;
    }
}

// Typing changes a field's value: no window changes, the app tells the tree.
TEST_F(SettleFixture, TheTreesReactionDuringTheActIsItsAnswer) {
    lateWindowShown();
    const auto watcher = makeDesktopTreeWatcher(clock);
    watcher->watch(*sim->pidOf("notes"));
    ASSERT_TRUE(watcher->drain());
    // Drained after the effect so that the tree's notification is through before the settle
    // starts; otherwise it could arrive during the settle and be counted there.
    const auto typed = [&] {
        sim->apply(Effect::setValue("field", AttributeValue(std::string("Hello"))));
        ASSERT_TRUE(watcher->drain());
    };
    const ToviCore::Action type = ToviCore::Action::Type{.text = "Hello"};
    {
        ScreenSettler told({.clock = &clock, .sleeper = &stepper, .watcher = watcher});
        told.beforeAct();
        typed();
        EXPECT_NEAR(told.settle(type, pressed("it"), nullptr), ScreenSettler::Setup{}.stillMS, 1);
        EXPECT_TRUE(told.lastOutcome()->sawReaction);
        EXPECT_TRUE(told.lastOutcome()->answeredInAct);
    }
    // This settler is never told of the act, so the reactions drained by typed() come before its
    // settle, and it ends after the plain 150 ms of quiet.
    ScreenSettler blind({.clock = &clock, .sleeper = &stepper, .watcher = watcher});
    sim->apply(Effect::setValue("field", AttributeValue(std::string(""))));
    ASSERT_TRUE(watcher->drain());
    typed();
    EXPECT_NEAR(blind.settle(type, pressed("it"), nullptr), 150, 1);
    EXPECT_FALSE(blind.lastOutcome()->sawReaction);
    watcher->shutdown();
}

TEST_F(SettleFixture, AStillScreenBeforeAndAfterTheActIsNoAnswer) {
    lateWindowShown();
    auto s = settler();
    s.beforeAct();
    // Having taken the screen before the act is not enough for the short wait of 35 ms: the window
    // list is the same and the tree reported nothing, so the full quiet time applies.
    EXPECT_NEAR(s.settle(ToviCore::Action::Click{}, pressed("it"), nullptr), 150, 1);
    EXPECT_EQ(s.lastSawChange(), false);
    EXPECT_FALSE(s.lastOutcome()->answeredInAct);

    // The screen taken for an act long gone says nothing of this one.
    s.beforeAct();
    // Five seconds lie between beforeAct and the settle, so the kept screen must be dropped,
    // although its window title differs from the present one.
    clock.advance(5);
    sim->apply(Effect::setTitle("main", "Changed since"));
    EXPECT_NEAR(s.settle(ToviCore::Action::Click{}, pressed("it"), nullptr), 150, 1);
    EXPECT_FALSE(s.lastOutcome()->answeredInAct);
}

TEST_F(SettleFixture, NoWindowIsAwaitedWhenNoneCanCome) {
    lateWindowShown();
    using ToviCore::Action;
    struct Case {
        const char* name;
        Action action;
        ToviCore::ActionResult result;
        bool waits;
    };
    const std::vector<Case> cases{
        {"switched to a running app with its window", Action::App{.name = "Notes"}, inNotes("switched to Notes"),
         false},
        {"opened a running app by its name", Action::Open{.what = "notes.app"}, inNotes("switched to Notes"), false},
        {"a key that opens nothing", Action::Key{.combo = "cmd+c"}, pressed("cmd+c"), false},
        {"a key that failed", Action::Key{.combo = "cmd+n"}, ToviCore::ActionResult::failure("stopped", "none"), false},
        {"hid an app", Action::App{.verb = ToviCore::AppVerb::hide, .name = "Notes"}, inNotes("hid Notes"), false},
        {"a key whose answer may be a window", Action::Key{.combo = "cmd+n"}, pressed("cmd+n"), true},
        {"another key, no answer yet", Action::Key{.combo = "cmd+s"}, pressed("cmd+s"), true},
        {"a file opened in a running app", Action::Open{.what = "report.txt"}, inNotes("opened report.txt"), true},
        {"a menu", Action::Menu{.path = {"File", "New"}}, inNotes("chose File > New"), true},
    };
    for (const auto& c : cases) {
        // No case changes the scene. Where a window is awaited none comes and the grace of 750 ms
        // is spent; elsewhere the settle must end at the quiet time of 150 ms, not at the poll of
        // 250.
        auto s = slowLooking();
        s.beforeAct();
        const double ms = s.settle(c.action, c.result, nullptr);
        if (c.waits)
            EXPECT_GE(ms, 750) << c.name;
        else
            EXPECT_NEAR(ms, 150, 1) << c.name;
    }
}

TEST_F(SettleFixture, StopsWhenCancelled) {
    auto s = settler();
    auto token = std::make_shared<ToviCore::CancelToken>();
    token->cancel("stop");
    (void)s.settle(ToviCore::Action::Key{.combo = "cmd+n"}, ToviCore::ActionResult{}, token);
    EXPECT_EQ(s.lastOutcome()->endedBy, ScreenSettler::EndedBy::cancelled);
}

// A frame becomes a display's newest only once every listener has had it,
// so whoever sees the frame finds its changes in what the listeners keep.
TEST_F(SettleFixture, AFrameIsTheNewestOnlyOnceTheListenersHaveIt) {
    ToviTesting::Latch release(1);
    std::atomic<int> frames{0};
    std::atomic<bool> changeHeld{false};
    FrameFeed feed({.clock = &clock});
    (void)feed.addListener([&](std::uint32_t, const ChangeGrid::CellMask& changed) {
        ++frames;
        // The first frame has nothing to differ from and comes with an empty mask, so it passes; a
        // frame with changes is held here until the latch opens.
        if (changed.none()) return;
        changeHeld = true;
        (void)release.wait();
    });
    // Locals are destroyed from the last to the first, so this opens the latch before the feed's
    // destructor runs. A failed ASSERT could otherwise leave the feed waiting for a listener that
    // does not return.
    struct Opens {
        ToviTesting::Latch& latch;
        ~Opens() { latch.countDown(); }
    } opens{release};  // before the feed stops, also when a check fails
    const std::uint32_t display = Displays::all().at(0).id;
    feed.start();
    ASSERT_TRUE(ToviTesting::eventually([&] { return feed.newest(display) != nullptr; }));
    const auto first = feed.newest(display)->sequence;
    EXPECT_EQ(frames, 1);

    // The late window appears; its frame waits in the listener.
    ASSERT_TRUE(ToviTesting::eventually(clock, [&] {
        if (changeHeld) return true;
        // The clock moves only while someone sleeps on it, so that no step is lost on a feed that
        // is still busy. Steps of 0.1 s reach the window's 0.5 s after about five rounds.
        if (clock.sleeperCount() > 0) clock.advance(0.1);
        return false;
    }));
    // The flag is set while the listener still holds the frame, so the newest must be the earlier
    // one.
    EXPECT_EQ(feed.newest(display)->sequence, first);
    release.countDown();
    EXPECT_TRUE(ToviTesting::eventually([&] { return feed.newest(display)->sequence > first; }));
    feed.stop();
}

}  // namespace
}  // namespace ToviSense
