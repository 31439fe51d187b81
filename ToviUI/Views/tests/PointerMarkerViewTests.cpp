// The click marker's window offscreen: a tool window that takes no focus and
// lets clicks through, centred on the mark, pulsing on each tick, fading
// and hiding on the fixture's virtual time, mirrored frame by frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <string>
#include <vector>

#include "ToviUI/ViewLogic/tests/ViewFixture.h"
#include "ToviUI/Views/PointerMarkerView.h"
#include "ToviUI/Views/tests/PictureGolden.h"

namespace ToviUI {
namespace {

// The fixture builds no view itself: each test makes one with the reduced-motion answer it needs
// and calls start() on it. `view` is declared last, so it is destroyed first, while `hooks` and
// `mirrored`, which its mirror callback writes to, still exist.
class PointerMarkerWindow : public ViewFixture {
protected:
    PointerMarkerWindow() {
        // Each frame handed to the mirror becomes one short string, with the corner cut to whole
        // numbers: a frame at 260, 160 that shows gives "260,160 shown".
        hooks.mirror = [this](const Rect& frame, bool shown) {
            mirrored.push_back(std::to_string(static_cast<int>(frame.minX())) + "," +
                               std::to_string(static_cast<int>(frame.minY())) + (shown ? " shown" : " hidden"));
        };
    }
    // The point is set before the tick goes up, so whatever answers the tick reads the new place.
    // The tick also makes a repeat of the same point count as a new mark. advance(0) runs the work
    // due now without moving the virtual time.
    void mark(double x, double y) {
        model.pointer.set(UIPoint{.x = x, .y = y});
        model.pointerTick.set(model.pointerTick.get() + 1);
        scheduler->advance(0);
        QCoreApplication::processEvents();
    }
    QQuickItem* ring() { return panel()->window().rootObject()->findChild<QQuickItem*>("pulseRing"); }
    // Null until a started view gets its first mark, and null again after stop(); ring() goes
    // through it and so needs a mark first.
    QuickPointerPanel* panel() { return view->panel(); }

    PointerPanelHooks hooks;
    std::vector<std::string> mirrored;
    std::unique_ptr<PointerMarkerView> view;
};

TEST_F(PointerMarkerWindow, APanelThatNeverTakesFocusOrClicks) {
    view = std::make_unique<PointerMarkerView>(
        model, *scheduler, hooks, [] { return false; }, false);
    view->start();
    mark(300, 200);
    ASSERT_NE(panel(), nullptr);
    const auto flags = panel()->window().flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel()->window().isVisible());
    // The window is 80 by 80 with the mark in its middle: 300 - 40 = 260 and 200 - 40 = 160.
    EXPECT_EQ(panel()->window().geometry(), QRect(260, 160, 80, 80));
    EXPECT_EQ(mirrored, std::vector<std::string>{"260,160 shown"});
}

TEST_F(PointerMarkerWindow, ItGlidesToANewPointWhileShownAndJumpsOtherwise) {
    // The view's callback holds this flag by reference, so changing it later in the test takes
    // effect at the next mark without a new view.
    bool reduceMotion = false;
    view = std::make_unique<PointerMarkerView>(
        model, *scheduler, hooks, [&reduceMotion] { return reduceMotion; }, false);
    view->start();
    mark(300, 200);
    EXPECT_EQ(panel()->window().geometry().topLeft(), QPoint(260, 160)) << "the first mark shows at once";
    mark(600, 400);
    // The mirror is told the end of the glide at once, 600 - 40 = 560 and 400 - 40 = 360, while
    // the window itself is still between the two places.
    EXPECT_EQ(mirrored.back(), "560,360 shown") << "the agent's window record is where it goes";
    const int first = panel()->window().geometry().x();
    EXPECT_GT(first, 260);
    EXPECT_LT(first, 560);
    scheduler->advance(PointerMarker::glideSeconds / 2);
    const QPoint halfway = panel()->window().geometry().topLeft();
    EXPECT_GT(halfway.x(), first);
    EXPECT_LT(halfway.x(), 560);
    // Eased out: past the middle at half the time.
    EXPECT_GT(halfway.x(), 410);
    // The same check for the height: the glide runs from 160 to 360, so its middle is 260.
    EXPECT_GT(halfway.y(), 260);
    scheduler->advance(PointerMarker::glideSeconds / 2);
    EXPECT_EQ(panel()->window().geometry(), QRect(560, 360, 80, 80));
    // A new mark during a glide glides on from where the panel stands.
    mark(300, 200);
    scheduler->advance(PointerMarker::glideSeconds / 4);
    mark(600, 200);
    // The turn comes a quarter into the glide back to 260, so the panel is short of 560 when the
    // new mark arrives. A full glide later it must stand exactly at the newest mark.
    const int turned = panel()->window().geometry().x();
    EXPECT_LT(turned, 560);
    scheduler->advance(PointerMarker::glideSeconds);
    EXPECT_EQ(panel()->window().geometry().topLeft(), QPoint(560, 160));
    // Reduced motion: a jump.
    reduceMotion = true;
    mark(300, 200);
    EXPECT_EQ(panel()->window().geometry().topLeft(), QPoint(260, 160));
}

TEST_F(PointerMarkerWindow, EachTickPulsesAndTheMarkFadesAfterItsHold) {
    view = std::make_unique<PointerMarkerView>(
        model, *scheduler, hooks, [] { return false; }, false);
    view->start();
    mark(300, 200);
    // The ring at the start of its pulse: 22 points, 0.8 opaque.
    EXPECT_DOUBLE_EQ(ring()->width(), 22);
    EXPECT_DOUBLE_EQ(ring()->opacity(), 0.8);
    scheduler->advance(1.0);
    mark(300, 200);  // a second mark holds it 1.2 s more
    // Now 2.0 s after the first mark: its own hold would have ended at 1.2 s, so full alpha here
    // shows that the second mark, made at 1.0 s, began the hold again. That one ends at 2.2 s.
    scheduler->advance(1.0);
    EXPECT_EQ(panel()->alpha(), 1);
    scheduler->advance(0.2);
    EXPECT_TRUE(panel()->fading());
    // alpha() is 0 as soon as the fade begins, while the window stays visible for the 0.3 s the
    // fade takes. Visibility, not alpha, tells when the marker is gone.
    EXPECT_EQ(panel()->alpha(), 0);
    EXPECT_TRUE(panel()->window().isVisible());
    scheduler->advance(0.3);
    EXPECT_FALSE(panel()->window().isVisible());
    EXPECT_EQ(mirrored.back(), "260,160 hidden");
}

TEST_F(PointerMarkerWindow, AMarkDuringTheFadeKeepsItAndTheSettingHidesIt) {
    view = std::make_unique<PointerMarkerView>(
        model, *scheduler, hooks, [] { return false; }, false);
    view->start();
    mark(100, 100);
    // 1.35 s is 0.15 s past the 1.2 s hold and short of the fade's end at 1.5 s.
    scheduler->advance(1.35);  // fading
    mark(500, 400);
    EXPECT_EQ(panel()->alpha(), 1);
    scheduler->advance(PointerMarker::glideSeconds);  // still shown: it glides there
    EXPECT_EQ(panel()->window().geometry(), QRect(460, 360, 80, 80));
    // This passes 1.5 s, when the interrupted fade would have hidden the window; a hide left over
    // from it would show here.
    scheduler->advance(0.4);
    EXPECT_TRUE(panel()->window().isVisible());
    model.settings.modify([](UISettings& settings) { settings.showPointer = false; });
    scheduler->advance(0);
    EXPECT_TRUE(panel()->fading());
    scheduler->advance(0.3);
    EXPECT_FALSE(panel()->window().isVisible());
}

TEST_F(PointerMarkerWindow, NothingShowsBeforeStartOrAfterStop) {
    view = std::make_unique<PointerMarkerView>(
        model, *scheduler, hooks, [] { return false; }, false);
    mark(100, 100);
    EXPECT_EQ(panel(), nullptr);
    view->start();
    mark(100, 100);
    ASSERT_NE(panel(), nullptr);
    view->stop();
    EXPECT_EQ(panel(), nullptr);
    // Long past any hold or fade, so a timer left behind by stop() would have run. The mark made
    // after start() has put entries in `mirrored`, which back() needs.
    scheduler->advance(5);
    EXPECT_TRUE(mirrored.back().ends_with("hidden"));
}

TEST_F(PointerMarkerWindow, LooksAsItsGoldenAtTheStartOfAPulse) {
    view = std::make_unique<PointerMarkerView>(
        model, *scheduler, hooks, [] { return false; }, false);
    view->start();
    mark(300, 200);
    // No virtual time has passed since the mark, so the picture holds the ring at its first frame.
    expectLooksAsGolden(panel()->window().grabWindow(), "click-marker");
}

TEST_F(PointerMarkerWindow, ReducedMotionPulsesLess) {
    view = std::make_unique<PointerMarkerView>(
        model, *scheduler, hooks, [] { return true; }, false);
    view->start();
    mark(100, 100);
    // At the end of the pulse the ring has grown to 22 × 1.3 = 28.6, and at its start it is the
    // same 22 as with full motion.
    EXPECT_NEAR(panel()->pulseDiameter(1), 22 * 1.3, 1e-9);
    EXPECT_NEAR(panel()->pulseDiameter(0), 22, 1e-9);
}

}  // namespace
}  // namespace ToviUI
