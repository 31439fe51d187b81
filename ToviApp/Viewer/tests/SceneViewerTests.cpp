// The viewer of the simulated desktop on Qt's offscreen platform: it is
// handed a picture when the display changed, and none while it stays still.
#include <gtest/gtest.h>

#include <QCoreApplication>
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

}  // namespace
}  // namespace ToviApp
