// The ScrollAndFocus suite against this machine's desktop: its scene in the
// fixture app, and a second fixture app whose panel is shown after it, on
// an X stage of their own, each post handled by both before it returns. A
// test the host cannot stage skips with its reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/ScrollAndFocusContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

constexpr const char* activeIsFront =
    "on X the window that holds the keyboard is the active window (_NET_ACTIVE_WINDOW), and the app in front is "
    "that window's: no panel of another app holds the keys while this one stays in front";

std::unique_ptr<ContractHarness> makeScrollHarness() {
    return Linux::hostHarness(
        Linux::HostScene{.scene = "scrollandfocus", .after = {"launcher"}},
        {{"APanelHoldingTheKeyboardIsTheFocusedApplicationWhileAnotherIsInFront", activeIsFront},
         {"TypedKeysGoToThePanelHoldingTheKeyboard", activeIsFront},
         {"AnAppsFocusedWindowNeedNotBeItsTopWindow",
          "the host back-end lists an app's AXWindows in the order Qt serves them over AT-SPI, not front to back, "
          "and reads AXMain from the active state, which Qt's tool window (the palette) shows too"}},
        {.waitsForTheApp = true});
}

INSTANTIATE_TEST_SUITE_P(Host, ScrollAndFocusContract, ::testing::Values(HarnessFactory(makeScrollHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
