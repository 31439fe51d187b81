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
#include "ToviTesting/BoundedWaits.h"

namespace ToviSense {
namespace {

using namespace ToviPlatform;
using namespace ToviSim;

TEST(Geometry, ImageSizeScalesDownToEvenSides) {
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
                const auto cell = std::size_t(y * ChangeGrid::rows / h * ChangeGrid::cols + x * ChangeGrid::cols / w);
                sums[cell] += (77.0 * c.red + 150.0 * c.green + 29.0 * c.blue) / 256;
                counts[cell] += 1;
            }
        const auto grid = ChangeGrid::measure(p);
        ASSERT_TRUE(grid);
        for (std::size_t i = 0; i < sums.size(); ++i)
            ASSERT_NEAR(grid->means[i], counts[i] ? sums[i] / counts[i] : 0, 1e-3) << w << "x" << h << " cell " << i;
    }
}

// Sleeping moves the manual clock, so a settle runs on the test's thread in virtual time.
class SteppingSleeper : public ToviCore::Sleeper {
public:
    explicit SteppingSleeper(ToviCore::ManualClock& clock) : clock_(clock) {}
    bool sleep(double seconds, const ToviCore::CancelToken* token) override {
        if (token && token->isCancelled()) return false;
        clock_.advance(seconds);
        return true;
    }
    bool waitFor(std::function<bool()> condition, double deadline, const ToviCore::CancelToken*) override {
        if (condition()) return true;
        clock_.advance(std::max(0.0, deadline - clock_.now()));
        return condition();
    }
    void notify() override {}

private:
    ToviCore::ManualClock& clock_;
};

struct SettleFixture : ::testing::Test {
    ToviCore::ManualClock clock;
    SteppingSleeper stepper{clock};
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ScopedDesktop> scoped;

    void SetUp() override {
        Scene scene = Scene::standard();
        auto& app = scene.addApp(AppSpec::make("Notes", "com.apple.Notes", "notes"));
        app.frontmost = true;
        app.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 500, 400), "main"));
        auto late = WindowSpec::make("New Note", makeRect(300, 200, 400, 300), "late");
        late.appearAfter = 0.5;
        app.addWindow(late);
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ScopedDesktop>(sim->desktop());
    }
    ScreenSettler settler() { return ScreenSettler({.clock = &clock, .sleeper = &stepper}); }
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
    EXPECT_NEAR(ms, 150, 1);
    ASSERT_TRUE(s.lastOutcome());
    EXPECT_EQ(s.lastOutcome()->endedBy, ScreenSettler::EndedBy::quiet);
    EXPECT_EQ(s.lastSawChange(), false);
}

TEST_F(SettleFixture, WaitsForALateWindow) {
    auto s = settler();
    const double ms = s.settle(ToviCore::Action::Key{.combo = "cmd+n"}, ToviCore::ActionResult{}, nullptr);
    EXPECT_GE(ms, 500 + 150);
    EXPECT_LT(ms, 900);
    EXPECT_EQ(s.lastSawChange(), true);
    ASSERT_TRUE(s.lastOutcome()->responsiveMS);
    EXPECT_NEAR(*s.lastOutcome()->responsiveMS, 500, 50);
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
        if (changed.none()) return;
        changeHeld = true;
        (void)release.wait();
    });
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
        if (clock.sleeperCount() > 0) clock.advance(0.1);
        return false;
    }));
    EXPECT_EQ(feed.newest(display)->sequence, first);
    release.countDown();
    EXPECT_TRUE(ToviTesting::eventually([&] { return feed.newest(display)->sequence > first; }));
    feed.stop();
}

}  // namespace
}  // namespace ToviSense
