// Picture reading over the real pixels of the simulated desktop: an app
// that draws its text on a canvas and lists no tree still gets elements.
#include <gtest/gtest.h>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Seen/SeenReader.h"

namespace ToviSense {
namespace {

using namespace ToviPlatform;
using namespace ToviSim;

// Sets up a simulated desktop whose front app shows two lines of text and an icon but offers no
// accessibility tree, so whatever the test finds must come from pixels. SetUp builds the scene
// first, then the simulation over it, then makes that simulation the current desktop, which
// frame() captures from.
struct CanvasApp : ::testing::Test {
    ToviCore::ManualClock clock;
    std::unique_ptr<SimDesktop> sim;
    // Members are destroyed in reverse order, so the scoped desktop goes before the simulation it
    // was made from, and the clock goes last. Keep this order when adding members.
    std::unique_ptr<ScopedDesktop> scoped;

    void SetUp() override {
        Scene scene = Scene::standard();
        auto& app = scene.addApp(AppSpec::make("Sketch", "com.example.sketch", "sketch"));
        app.frontmost = true;
        app.faults.axDisabled = true;  // its canvas lists nothing
        auto& win = app.addWindow(WindowSpec::make("Board", makeRect(100, 100, 600, 400), "board"));
        win.add(NodeSpec::staticText("Quarterly Plan").withFrame(makeRect(140, 170, 200, 24)));
        win.add(NodeSpec::staticText("Budget review").withFrame(makeRect(140, 220, 200, 24)));
        win.add(NodeSpec::make("AXImage", "Tools").withFrame(makeRect(500, 300, 32, 32)));
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ScopedDesktop>(sim->desktop());
    }

    // The window's part of the display picture, in screenshot pixels.
    CapturedFrame frame() { return desktop().screenCapture().captureDisplay(1); }
};

TEST_F(CanvasApp, TextAndIconsGetStableIdsAndTags) {
    auto shot = frame();
    const double s = shot.scale;
    // The scene is laid out in desktop units, but reading works in picture pixels, hence the
    // factor s. The region is the window without its top 30 units: 100 + 30 = 130 and 400 - 30 =
    // 370.
    const ToviCore::Rect region{100 * s, 130 * s, 600 * s, 370 * s};
    // The observation starts without elements, so the ones checked below were added by attach.
    ToviCore::Observation obs;
    obs.id = 1;
    obs.screenshot = ToviCore::Screenshot{
        .jpeg = *Jpeg::encode(shot.picture, 0.8), .width = shot.picture.width(), .height = shot.picture.height()};
    auto result = SeenReader::read(shot.picture, region, std::nullopt, std::nullopt, {}, SeenOptions::standard());
    // One SeenIDs serves both looks. Its memory of the previous items is what lets the second look
    // give the same ids again.
    SeenIDs ids;
    auto first = SeenReader::attach(result.items, obs, shot.picture, {}, {}, ids, result.truncated, 0.8, true);

    // Returns a pointer into the observation's own element list, so that observation must outlive
    // it. It is null when no picture element has the label, hence the assertions before each use.
    auto labelled = [](const ToviCore::Observation& o, const std::string& text) -> const ToviCore::UIElementInfo* {
        for (const auto& e : o.elements)
            if (e.seen && e.label == text) return &e;
        return nullptr;
    };
    const auto* plan = labelled(first, "Quarterly Plan");
    const auto* budget = labelled(first, "Budget review");
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(budget, nullptr);
    EXPECT_GE(plan->id, 1001);
    EXPECT_EQ(plan->role, "text");
    // Frames are screenshot pixels: the text lies where the window drew it.
    EXPECT_NEAR(plan->frame.x, 140 * s, 8 * s);
    EXPECT_NEAR(plan->frame.midY(), 182 * s, 8 * s);
    const ToviCore::UIElementInfo* icon = nullptr;
    // The icon is recognised by its centre falling inside the drawn square, since the found frame
    // need not match the drawn one exactly.
    for (const auto& e : first.elements)
        if (e.role == "icon" &&
            ToviCore::Rect{500 * s, 300 * s, 32 * s, 32 * s}.contains(e.frame.midX(), e.frame.midY()))
            icon = &e;
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(first.untaggedJPEG);
    // Tagging replaces the screenshot's JPEG and keeps the earlier bytes, unchanged, in
    // untaggedJPEG.
    EXPECT_EQ(*first.untaggedJPEG, obs.screenshot->jpeg);
    auto decoded = Jpeg::decode(first.screenshot->jpeg);
    ASSERT_TRUE(std::holds_alternative<Picture>(decoded));
    // The badge is crimson somewhere next to the icon.
    const auto placements =
        SeenReader::tagPlacements(first.elements, double(shot.picture.width()), double(shot.picture.height()));
    bool crimson = false;
    for (const auto& p : placements)
        if (p.id == icon->id) {
            // Samples near the badge's left edge, 7 pixels below its top. The colour limits are
            // loose because JPEG at quality 0.8 does not keep exact values.
            const auto c = std::get<Picture>(decoded).pixel(int(p.rect.x + 2), int(p.rect.y + 7));
            crimson = c.red > 170 && c.green < 90;
        }
    EXPECT_TRUE(crimson);

    // A second look at the same canvas: the same ids.
    clock.advance(1);
    auto again = frame();
    auto second = SeenReader::read(again.picture, region, std::nullopt, std::nullopt, {}, SeenOptions::standard());
    // The same element-free observation is passed in again, so equal ids can only come from the
    // ids object, not from elements carried over from the first look.
    auto next = SeenReader::attach(second.items, obs, again.picture, {}, {}, ids, second.truncated, 0.8, true);
    ASSERT_NE(labelled(next, "Quarterly Plan"), nullptr);
    EXPECT_EQ(labelled(next, "Quarterly Plan")->id, plan->id);
    EXPECT_EQ(labelled(next, "Budget review")->id, budget->id);
}

}  // namespace
}  // namespace ToviSense
