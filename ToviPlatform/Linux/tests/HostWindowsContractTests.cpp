// The Windows suite against this machine's desktop: its scene in the fixture
// app on an X stage of its own. A test the host cannot stage skips with its
// reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/WindowsContract.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

// Each pair joins the name of one contract test to the reason this host cannot stage it. All three
// reasons rest on one fact: the frame is the client window, and the title bar lies outside it.
std::unique_ptr<ContractHarness> makeWindowsHarness() {
    return Linux::hostHarness(
        "windows",
        {{"TheTitleBarButtonsAreAttributesOfTheirWindow",
          "the window manager draws the title bar above the client window, which is a window's frame on this host, "
          "so a title-bar button's centre lies outside its window's frame"},
         {"TheZoomButtonFillsTheVisibleFrameAndGivesTheFrameBack",
          "zooming maximises the window as the window manager's own button does, keeping its title bar on the "
          "screen within the work area, so the client window, which is a window's frame on this host, lies below "
          "the title bar and is shorter than the visible frame (HostWindowControls checks the zoom)"},
         {"ClicksOnTheTitleBarButtonsDoWhatTheirPressesDo",
          "a click on openbox's own maximise button maximises the window with its title bar within the work area, "
          "so the client window, which is a window's frame on this host, is shorter than the visible frame"}});
}

INSTANTIATE_TEST_SUITE_P(Host, WindowsContract, ::testing::Values(HarnessFactory(makeWindowsHarness)));

// The controls the window manager draws go with their window.
class HostWindowControls : public WindowsContract {};

TEST_P(HostWindowControls, AClosedWindowsControlsAreGoneWithIt) {
    // The button's element is taken while the window still stands, so the checks after the press
    // can ask about an element that was once valid.
    const Element close = element(document, AXAttr::closeButton);
    ASSERT_FALSE(close.isNull());
    ASSERT_EQ(ax->performAction(close, AXAction::press), AXErrors::success);
    // The window and its button must both go stale, and a second press on the button must report
    // the same error rather than succeed on nothing.
    EXPECT_EQ(ax->copyAttributeValue(document, AXAttr::minimized).error, AXErrors::invalidUIElement);
    EXPECT_EQ(ax->copyAttributeValue(close, AXAttr::role).error, AXErrors::invalidUIElement);
    EXPECT_EQ(ax->performAction(close, AXAction::press), AXErrors::invalidUIElement);
}

TEST_P(HostWindowControls, ZoomMaximisesTheWindowAsItsOwnButtonDoesAndGivesItsFrameBack) {
    // This connection is the test's own, so the maximised state is read from the X server and not
    // from the accessibility answers under test.
    auto x = Linux::XConnection::open(std::nullopt);
    ASSERT_TRUE(x);
    const std::uint32_t window = number(document);
    // The state is read afresh at each call. Both directions are required, so a window maximised
    // only vertically counts as not maximised.
    const auto maximised = [&] {
        const auto states = x->cardinals(window, x->atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        const auto has = [&](const char* name) {
            return std::find(states.begin(), states.end(), x->atom(name)) != states.end();
        };
        return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    // Kept from before the first press, since the last check compares the restored frame with it
    // exactly.
    const Rect before = frame(document);
    ASSERT_EQ(pressButton(AXAttr::zoomButton), AXErrors::success);
    EXPECT_TRUE(maximised());
    const Rect zoomed = frame(document), visible = display.visibleFrame;
    EXPECT_GE(zoomed.minX(), visible.minX());
    EXPECT_LE(zoomed.maxX(), visible.maxX());
    EXPECT_EQ(zoomed.width(), visible.width()) << "as wide as the visible frame";
    // Strictly greater, because the title bar takes the space between: with a visible frame
    // starting at 0 and a title bar 20 high, the frame starts at 20.
    EXPECT_GT(zoomed.minY(), visible.minY()) << "the title bar above the frame stays on the screen";
    EXPECT_LE(zoomed.maxY(), visible.maxY());
    ASSERT_EQ(pressButton(AXAttr::zoomButton), AXErrors::success);
    EXPECT_FALSE(maximised());
    EXPECT_EQ(frame(document), before);
}

// The suite needs an instantiation of its own, as the one for WindowsContract does not run tests
// declared on a derived fixture.
INSTANTIATE_TEST_SUITE_P(Host, HostWindowControls, ::testing::Values(HarnessFactory(makeWindowsHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
