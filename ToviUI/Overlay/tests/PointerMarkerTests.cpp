/*
 * Checks the pointer marker's geometry and then its life over time: show, pulse, hold, fade and
 * order out. The marker runs on a manually advanced clock, and its panels are fakes that write
 * what they are told into a shared log. The tests apply marks, advance the clock and read that
 * log, so timing is exact and nothing waits. The log outlives the panels, which lets a test see
 * what happens after one is dropped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ToviUI/Overlay/PointerMarker.h"

namespace ToviUI {
namespace {

using ToviPlatform::makeRect;

// The left and top edges are inside and the right and bottom ones outside, so two adjoining
// screens never both claim a point. Here the limits are 100 + 800 = 900 and -200 + 600 = 400. A
// coordinate that is not a number or is infinite belongs to no screen.
TEST(LocalPoint, TheLeftAndTopEdgesBelongToTheScreen) {
    const Rect screen = makeRect(100, -200, 800, 600);
    struct Case {
        Point global;
        std::optional<Point> local;
    };
    const double nan = std::nan("");
    for (const auto& c :
         {Case{{100, -200}, Point{0, 0}}, Case{{500, 100}, Point{400, 300}}, Case{{899.5, 399.5}, Point{799.5, 599.5}},
          Case{{900, 100}, std::nullopt}, Case{{500, 400}, std::nullopt}, Case{{99.9, 100}, std::nullopt},
          Case{{500, -200.1}, std::nullopt}, Case{{nan, 100}, std::nullopt}, Case{{500, nan}, std::nullopt},
          Case{{INFINITY, 100}, std::nullopt}})
        EXPECT_EQ(localPoint(c.global, screen), c.local) << c.global.x << ", " << c.global.y;
}

TEST(GlideFrame, EasesOutFromOneFrameToTheOtherKeepingTheSize) {
    const Rect from = ToviPlatform::makeRect(0, 100, 80, 80);
    const Rect to = ToviPlatform::makeRect(400, 300, 80, 80);
    struct Case {
        double progress;
        Point at;
    };
    for (const Case& c :
         {Case{0, {0, 100}}, Case{0.5, {350, 275}}, Case{1, {400, 300}}, Case{-1, {0, 100}}, Case{2, {400, 300}}}) {
        EXPECT_EQ(glideFrame(from, to, c.progress), ToviPlatform::makeRect(c.at.x, c.at.y, 80, 80)) << c.progress;
    }
}

// The ring grows from 22 to 22 * 2.9 = 63.8, or with the flag set only to 22 * 1.3 = 28.6. Opacity
// is 0.8 at the start, half of that midway and exactly 0 at the end, so a finished pulse leaves
// nothing on screen.
TEST(PulseLook, GrowsAndFadesOutAndIsInvisibleAtRest) {
    EXPECT_EQ(pulseLook(0, false), (PulseLook{.diameter = 22, .opacity = 0.8}));
    EXPECT_NEAR(pulseLook(1, false).diameter, 63.8, 1e-9);
    EXPECT_NEAR(pulseLook(1, true).diameter, 28.6, 1e-9);
    EXPECT_EQ(pulseLook(1, false).opacity, 0);
    EXPECT_NEAR(pulseLook(0.5, false).opacity, 0.4, 1e-9);
}

// What the fake panel saw, kept past the panel's life.
struct PanelLog {
    // Set by ordering front and out only. A fade changes alpha and leaves this alone.
    bool visible = false;
    double alpha = 1;
    std::vector<std::pair<Rect, bool>> frames;  // frame, glided
    int fades = 0;
    int orderedOut = 0;
    // Counts panels constructed, which tells a reused panel from a new one.
    int made = 0;
};

// Fades on the test's virtual clock; setAlpha ends a fade under way, whose
// completion still comes, as a window system's may.
class FakePanel : public PointerPanel {
public:
    // Holds the clock by reference, so the clock must outlive the panel.
    FakePanel(ManualUIScheduler& clock, std::shared_ptr<PanelLog> log) : clock_(clock), log_(std::move(log)) {
        ++log_->made;
    }
    bool isVisible() const override { return log_->visible; }
    void setFrame(const Rect& frame, bool glide) override { log_->frames.emplace_back(frame, glide); }
    // Clears the flag that the running fade's timer also holds, so that timer no longer sets alpha
    // to 0 when it fires.
    void setAlpha(double alpha) override {
        log_->alpha = alpha;
        *fading_ = false;
    }
    void orderFront() override { log_->visible = true; }
    void orderOut() override {
        log_->visible = false;
        ++log_->orderedOut;
    }
    // The timer captures the log and the flag by shared pointer and never the panel itself, so it
    // can fire after the panel is destroyed.
    void fadeOut(double seconds, std::function<void()> done) override {
        ++log_->fades;
        // Each fade gets a flag of its own. Reusing one would let a new fade switch an ended one
        // back on.
        fading_ = std::make_shared<bool>(true);
        // The fade always runs to its end here: its timer is never cancelled.
        (void)clock_.after(seconds, [log = log_, fading = fading_, done = std::move(done)] {
            if (*fading) log->alpha = 0;
            // Runs even for a fade that was ended, which is the late completion the marker has to
            // cope with.
            done();
        });
    }

private:
    ManualUIScheduler& clock_;
    std::shared_ptr<PanelLog> log_;
    std::shared_ptr<bool> fading_ = std::make_shared<bool>(false);
};

// Members are destroyed in reverse order: the observation goes first, then the marker, and the
// clock it refers to last. Keep the clock declared above the marker.
class PointerMarkerTest : public ::testing::Test {
protected:
    PointerMarkerTest() {
        pulse = marker.state().tick.observe([this] { ++pulses; });
        marker.start();
    }
    // Passes true for the screen being present. The test of a missing screen calls apply itself.
    void mark(std::optional<Point> at, std::int64_t tick, bool show = true, bool reduceMotion = false) {
        marker.apply({.pointer = at, .pointerTick = tick, .showPointer = show}, true, reduceMotion);
    }

    ManualUIScheduler clock;
    std::shared_ptr<PanelLog> log = std::make_shared<PanelLog>();
    PointerMarker marker{clock, [this] { return std::make_unique<FakePanel>(clock, log); }};
    int pulses = 0;
    Observation pulse;
};

TEST_F(PointerMarkerTest, AMarkShowsCentredAtOncePulsesAndFadesAfterItsHold) {
    mark(Point{500, 300}, 1);
    ASSERT_EQ(log->frames.size(), 1u);
    // The 80 point frame is centred on the mark: 500 - 40 = 460 and 300 - 40 = 260. The false says
    // it jumped there.
    EXPECT_EQ(log->frames[0], std::make_pair(makeRect(460, 260, 80, 80), false));
    EXPECT_TRUE(log->visible);
    EXPECT_EQ(log->alpha, 1);
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(marker.state().tick(), 1);
    clock.advance(1.1);
    EXPECT_EQ(log->fades, 0);
    clock.advance(0.15);  // 1.25: the fade runs
    EXPECT_EQ(log->fades, 1);
    EXPECT_TRUE(log->visible);
    clock.advance(0.3);  // 1.55: faded and ordered out
    EXPECT_FALSE(log->visible);
    EXPECT_EQ(log->alpha, 0);
    EXPECT_EQ(marker.lastPoint(), std::nullopt);
}

TEST_F(PointerMarkerTest, ASecondMarkAtTheSamePointPulsesAgainAndHoldsFromThere) {
    mark(Point{500, 300}, 1);
    clock.advance(1.0);
    mark(Point{500, 300}, 2);
    EXPECT_EQ(pulses, 2);
    EXPECT_EQ(log->frames.back(), std::make_pair(makeRect(460, 260, 80, 80), true));
    // Only 1.1 has passed since the second mark, so a fade here would mean the first hold was
    // still running.
    clock.advance(1.1);  // 2.1: the first hold would have ended
    EXPECT_EQ(log->fades, 0);
    clock.advance(0.15);
    EXPECT_EQ(log->fades, 1);
    EXPECT_EQ(log->made, 1);
}

TEST_F(PointerMarkerTest, GlidesToANewPointUnlessMotionIsReduced) {
    mark(Point{500, 300}, 1);
    mark(Point{700, 100}, 2);
    EXPECT_EQ(log->frames.back(), std::make_pair(makeRect(660, 60, 80, 80), true));
    // With motion reduced the frame jumps, but the mark still pulses.
    mark(Point{800, 100}, 3, true, true);
    EXPECT_EQ(log->frames.back(), std::make_pair(makeRect(760, 60, 80, 80), false));
    EXPECT_EQ(pulses, 3);
}

TEST_F(PointerMarkerTest, TheFirstMarkAfterHidingJumps) {
    mark(Point{500, 300}, 1);
    clock.advance(2);
    ASSERT_FALSE(log->visible);
    mark(Point{600, 300}, 2);
    // The panel is the same one, but it was hidden, so there is no visible place to glide from.
    EXPECT_EQ(log->frames.back(), std::make_pair(makeRect(560, 260, 80, 80), false));
    EXPECT_EQ(log->made, 1);
}

// Each round ends hidden, so the next starts afresh with a new tick, and the fade count grows by
// one a round.
TEST_F(PointerMarkerTest, SwitchedOffClearedOrWithoutScreenItFadesAtOnce) {
    for (int way = 0; way < 3; ++way) {
        mark(Point{500, 300}, way + 1);
        if (way == 0) mark(Point{500, 300}, way + 1, false);
        if (way == 1) mark(std::nullopt, way + 1);
        if (way == 2) marker.apply({.pointer = Point{500, 300}, .pointerTick = way + 1}, false, false);
        // Advancing by nothing runs only what is already due, which shows that the fade does not
        // wait for the hold.
        clock.advance(0);
        EXPECT_EQ(log->fades, way + 1) << way;
        clock.advance(0.3);
        EXPECT_FALSE(log->visible) << way;
    }
}

// The tick is what asks for a pulse. Applying the same one again brings the panel back and leaves
// the count at 1.
TEST_F(PointerMarkerTest, ASettingChangeShowsTheSamePointAgainWithoutAPulse) {
    mark(Point{500, 300}, 4);
    clock.advance(2);
    mark(Point{500, 300}, 4);
    EXPECT_TRUE(log->visible);
    EXPECT_EQ(pulses, 1);
}

// The first fade's completion still arrives at about 1.6, after the second mark. The marker must
// not order the panel out on it, or the new mark would vanish early.
TEST_F(PointerMarkerTest, AMarkDuringTheFadeKeepsThePanelUp) {
    mark(Point{500, 300}, 1);
    clock.advance(1.3);  // fading
    ASSERT_EQ(log->fades, 1);
    mark(Point{500, 300}, 2);
    EXPECT_EQ(log->alpha, 1);
    clock.advance(0.3);  // the old fade completes
    EXPECT_TRUE(log->visible);
    EXPECT_EQ(log->alpha, 1);
    EXPECT_EQ(log->orderedOut, 0);
    clock.advance(1.0);  // 2.6: 1.3 after the second mark, its fade runs
    EXPECT_EQ(log->fades, 2);
    clock.advance(0.3);
    EXPECT_FALSE(log->visible);
}

TEST_F(PointerMarkerTest, StopDuringTheFadeOrdersOutAndDropsThePanel) {
    mark(Point{500, 300}, 1);
    clock.advance(1.3);
    marker.stop();
    EXPECT_FALSE(log->visible);
    EXPECT_EQ(log->orderedOut, 1);
    EXPECT_EQ(marker.panel(), nullptr);
    EXPECT_EQ(marker.lastPoint(), std::nullopt);
    // Lets the old fade's completion come after the stop. It must not order the panel out a second
    // time.
    clock.advance(1);
    EXPECT_EQ(log->orderedOut, 1);
    mark(Point{500, 300}, 2);  // stopped: nothing
    EXPECT_EQ(log->made, 1);
    marker.start();
    mark(Point{500, 300}, 2);
    // Stopping dropped the first panel, so a second one is made, and its first frame jumps.
    EXPECT_EQ(log->made, 2);
    EXPECT_EQ(log->frames.back().second, false);
}

// The marker is destroyed in mid-fade while the clock lives on. The completion then fires with no
// marker behind it, and must neither order anything out nor leave a timer pending.
TEST_F(PointerMarkerTest, NothingBeforeStartAndNothingRunsForAGoneMarker) {
    ManualUIScheduler own;
    auto gone = std::make_shared<PanelLog>();
    {
        PointerMarker short_lived(own, [&] { return std::make_unique<FakePanel>(own, gone); });
        short_lived.apply({.pointer = Point{1, 1}, .pointerTick = 1}, true, false);
        EXPECT_EQ(gone->made, 0);
        short_lived.start();
        short_lived.apply({.pointer = Point{1, 1}, .pointerTick = 1}, true, false);
        own.advance(1.3);  // its fade is under way when it goes
    }
    own.advance(1);
    EXPECT_EQ(gone->orderedOut, 0);
    EXPECT_EQ(own.pendingCount(), 0u);
}

}  // namespace
}  // namespace ToviUI
