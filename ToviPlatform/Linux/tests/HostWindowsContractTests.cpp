// The Windows suite against this machine's desktop: its scene in the fixture
// app on an X stage of its own. A test the host cannot stage skips with its
// reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/WindowsContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

constexpr const char* noTitleBarButtons =
    "the window manager draws the title-bar buttons outside the app's accessible tree, and the host back-end "
    "serves no AXCloseButton, AXMinimizeButton or AXZoomButton of a window yet";

std::unique_ptr<ContractHarness> makeWindowsHarness() {
    return Linux::hostHarness("windows",
                              {{"TheTitleBarButtonsAreAttributesOfTheirWindow", noTitleBarButtons},
                               {"TheCloseButtonClosesItsWindow", noTitleBarButtons},
                               {"TheMinimizeButtonMinimizesAndSettingItBackRestores", noTitleBarButtons},
                               {"TheZoomButtonFillsTheVisibleFrameAndGivesTheFrameBack", noTitleBarButtons},
                               {"FullScreenCoversTheDisplayAndLeavingItGivesTheFrameBack",
                                "the host back-end serves no AXFullScreen of a window yet (the window manager's "
                                "_NET_WM_STATE_FULLSCREEN)"},
                               {"ClicksOnTheTitleBarButtonsDoWhatTheirPressesDo", noTitleBarButtons}});
}

INSTANTIATE_TEST_SUITE_P(Host, WindowsContract, ::testing::Values(HarnessFactory(makeWindowsHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
