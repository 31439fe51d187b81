/*
 * Runs the windows contract against a simulated application with an ordinary document window and a
 * floating palette. Further tests use the accessibility interface to drive full screen and zoom,
 * and check that the window's contents move with it and return. The expected numbers in these
 * tests derive from the frames in the scene function, so the two have to change together.
 */
#include "ToviPlatform/Desktop/tests/WindowsContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

Scene windowsScene() {
    Scene scene = Scene::standard();
    auto& app = scene.addApp(AppSpec::make("Windows", "org.lanternfly.windows", "windows"));
    app.frontmost = true;
    auto& doc = app.addWindow(WindowSpec::make("Document", makeRect(200, 150, 600, 400), "windows.document"));
    const char* buttons[] = {"AXCloseButton", "AXMinimizeButton", "AXZoomButton"};
    // The buttons sit at x = 208, 228 and 248, y = 158: the first is 8 points in and 8 down from
    // the window's corner at (200, 150). Their keys, such as windows.AXCloseButton, are looked up
    // by the tests.
    for (int i = 0; i < 3; ++i)
        doc.add(NodeSpec::button("")
                    .withSubrole(buttons[i])
                    .withKey(std::string("windows.") + buttons[i])
                    .withFrame(makeRect(208 + 20.0 * i, 158, 12, 12)));
    // Fills the window below a 28-point title bar: y = 150 + 28 = 178 and height = 400 - 28 = 372.
    doc.add(NodeSpec::textArea("windows.body", "text").withFrame(makeRect(200, 178, 600, 372)).focusedNode());
    auto& palette = app.addWindow(WindowSpec::make("Palette", makeRect(900, 150, 200, 200), "windows.palette"));
    // Makes this a floating window, the kind the full screen test expects to be refused.
    palette.subrole = "AXFloatingWindow";
    palette.layer = 3;
    return scene;
}

std::unique_ptr<Contract::ContractHarness> makeWindowsHarness() {
    return std::make_unique<SimHarness>(windowsScene(), "windows");
}

// The simulation's side: what the title-bar buttons and full screen do to
// what the window holds, and the menu commands that do the same.
class SimWindows : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no window state carries over from one to
    // the next.
    SimHarness h{windowsScene(), "windows"};
    Accessibility& ax() { return h.sim.desktop()->accessibility(); }
    // Dereferences without a check: the key must name an element that exists and has a frame.
    Rect frameOf(const std::string& key) { return *h.sim.element(key)->frame; }
};

TEST_F(SimWindows, WhatAWindowHoldsMovesWithItAndComesBack) {
    const Rect body = frameOf("windows.body");
    Element doc = h.sim.axElement("windows.document");
    ASSERT_EQ(ax().setAttributeValue(doc, AXAttr::fullScreen, AttributeValue(true)), AXErrors::success);
    // The window's corner goes from (200, 150) to (0, 0), so the body goes from (200, 178) to (0,
    // 28): contents keep their offset.
    EXPECT_EQ(frameOf("windows.body").origin, (Point{0, 28}));
    EXPECT_EQ(frameOf("windows.AXCloseButton").origin, (Point{8, 8}));
    ASSERT_EQ(ax().setAttributeValue(doc, AXAttr::fullScreen, AttributeValue(false)), AXErrors::success);
    // Compares the whole rectangle, so the size has to come back as well as the place.
    EXPECT_EQ(frameOf("windows.body"), body);
    // Zoomed while full screen is kept apart: leaving gives the zoomed frame back.
    ax().performAction(h.sim.axElement("windows.AXZoomButton"), AXAction::press);
    const Rect zoomed = h.sim.window("windows.document")->frame;
    ax().setAttributeValue(doc, AXAttr::fullScreen, AttributeValue(true));
    ax().setAttributeValue(doc, AXAttr::fullScreen, AttributeValue(false));
    EXPECT_EQ(h.sim.window("windows.document")->frame, zoomed);
    // The second press undoes the zoom. It must return to the frame from before zooming, even
    // though full screen was entered and left in between.
    ax().performAction(h.sim.axElement("windows.AXZoomButton"), AXAction::press);
    EXPECT_EQ(h.sim.window("windows.document")->frame, makeRect(200, 150, 600, 400));
    EXPECT_EQ(frameOf("windows.body"), body);
}

TEST_F(SimWindows, ThePaletteCannotGoFullScreen) {
    Element palette = h.sim.axElement("windows.palette");
    EXPECT_FALSE(*ax().isAttributeSettable(palette, AXAttr::fullScreen).value);
    // The attribute can still be read and gives false; it just cannot be set.
    EXPECT_EQ(*ax().copyAttributeValue(palette, AXAttr::fullScreen).value->as<bool>(), false);
}

TEST_F(SimWindows, ASceneWindowMayStartFullScreen) {
    Scene scene = windowsScene();
    // back() is the application windowsScene() adds last, and front() is its document, added
    // before the palette.
    scene.apps.back().windows.front().fullScreen = true;
    SimHarness full{scene, "windows"};
    Accessibility& ax = full.sim.desktop()->accessibility();
    Element doc = full.sim.axElement("windows.document");
    EXPECT_EQ(*ax.copyAttributeValue(doc, AXAttr::fullScreen).value->as<bool>(), true);
    EXPECT_EQ(full.sim.window("windows.document")->frame, makeRect(0, 0, 1440, 900));
    ASSERT_EQ(ax.setAttributeValue(doc, AXAttr::fullScreen, AttributeValue(false)), AXErrors::success);
    // The window never had this frame on screen here: leaving full screen falls back to the one
    // given in the scene.
    EXPECT_EQ(full.sim.window("windows.document")->frame, makeRect(200, 150, 600, 400));
    EXPECT_EQ(*full.sim.element("windows.body")->frame, makeRect(200, 178, 600, 372));
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, WindowsContract, ::testing::Values(HarnessFactory(ToviSim::makeWindowsHarness)));
}  // namespace ToviPlatform::Contract
