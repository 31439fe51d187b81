// The viewer of the simulated desktop on Qt's offscreen platform: it is
// handed a picture when the display changed, and none while it stays still.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <memory>

#include "ToviApp/Viewer/SceneViewer.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/ManualClock.h"
#include "ToviUI/Views/tests/QtTestApplication.h"

namespace ToviApp {
namespace {

[[maybe_unused]] const auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new ToviUI::Testing::QtTestApplication);

TEST(SceneViewer, IsHandedAPictureOnlyWhenTheDisplayChanged) {
    ToviTesting::ManualClock clock;
    ToviSim::SimDesktop sim(clock, ToviSim::Library::named("checkout"));
    SceneViewer viewer(sim.desktop(), "checkout");
    viewer.show();
    const auto shown = [&](std::int64_t frames) {
        return ToviTesting::eventually([&] {
            QCoreApplication::processEvents();
            return viewer.framesShown() == frames;
        });
    };
    ASSERT_TRUE(shown(1)) << "the display as it is";

    // A minute of a still desktop: the stream looks every quarter second and hands nothing over.
    for (int look = 0; look < 240; ++look) {
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(0.25);
    }
    ASSERT_TRUE(clock.waitForSleepers(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.framesShown(), 1);

    // Something on it changes: one new picture.
    ASSERT_EQ(
        sim.desktop()->accessibility().performAction(sim.axElement("safari.card.save"), ToviPlatform::AXAction::press),
        ToviPlatform::AXErrors::success);
    clock.advance(0.25);
    EXPECT_TRUE(shown(2));
}

// Beside the main window on a 1440 × 900 screen the viewer shows the
// desktop at a fifth; Ctrl + zooms in (the title says how far), a drag
// moves the part shown, Ctrl 0 fits it again, and the points the click
// marker is told follow what is drawn, the agent's point brought into view.
TEST(SceneViewer, ThePersonZoomsInToReadAndBackToSeeItAll) {
    ToviTesting::ManualClock clock;
    ToviSim::SimDesktop sim(clock, ToviSim::Library::named("checkout"));
    SceneViewer viewer(sim.desktop(), "checkout");
    viewer.resize(580, 363);
    viewer.show();
    ASSERT_TRUE(ToviTesting::eventually([&] {
        QCoreApplication::processEvents();
        return viewer.framesShown() == 1;
    }));
    const auto display = sim.desktop()->windows().displays().front().bounds;
    // Window pixels between two points 300 desktop points apart.
    const auto apart = [&] {
        const auto a = viewer.toScreen(ToviPlatform::makeRect(display.minX() + 100, display.minY() + 100, 10, 10));
        const auto b = viewer.toScreen(ToviPlatform::makeRect(display.minX() + 400, display.minY() + 100, 10, 10));
        return b.center().x - a.center().x;
    };
    const double fitted = apart();
    EXPECT_NEAR(fitted, 300 * 580 / display.width(), 1);
    const auto press = [&](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(&viewer, &down);
    };
    press(Qt::Key_Equal);
    press(Qt::Key_Plus);
    EXPECT_EQ(viewer.title(), "Simulated desktop: checkout · 50%");
    EXPECT_NEAR(apart(), 300 * 0.5 * 2880 / display.width(), 1) << "half the picture's pixels";
    const double before =
        viewer.toScreen(ToviPlatform::makeRect(display.minX() + 700, display.minY() + 400, 10, 10)).center().x;
    QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseMove(&viewer, QPoint(250, 200));
    QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(250, 200));
    EXPECT_NEAR(viewer.toScreen(ToviPlatform::makeRect(display.minX() + 700, display.minY() + 400, 10, 10)).center().x,
                before - 50, 1)
        << "dragged 50 pixels to the left";
    // The agent clicks in a corner the zoomed viewer does not show: it comes into view for the marker.
    const auto corner = viewer.toScreen(ToviPlatform::makeRect(display.maxX() - 20, display.maxY() - 20, 10, 10));
    const QRect onScreen(viewer.mapToGlobal(QPoint(0, 0)), viewer.size());
    EXPECT_TRUE(onScreen.contains(QPointF(corner.center().x, corner.center().y).toPoint()))
        << corner.center().x << " " << corner.center().y;
    press(Qt::Key_Minus);
    EXPECT_EQ(viewer.title(), "Simulated desktop: checkout · 33%");
    press(Qt::Key_0);
    EXPECT_EQ(viewer.title(), "Simulated desktop: checkout");
    EXPECT_NEAR(apart(), fitted, 0.01);
}

}  // namespace
}  // namespace ToviApp
