// The Drags suite against this machine's desktop: its scene in the fixture
// app on an X stage of its own, the "other" scene's app behind it, both
// named by desktop entries of the stage. A test the host cannot stage skips
// with its reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/DragsContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

constexpr const char* outsideTheClient =
    "the window manager draws the title bar and the edges outside the app's window (openbox's frame around its "
    "client), so the scene's title bar and edges are not where the suite drags them";

std::unique_ptr<ContractHarness> makeDragsHarness() {
    return Linux::hostHarness(
        {.scene = "drags",
         .behind = {"other"},
         .entries = {{"org.lanternfly.drags.desktop", "Name=Drags\nExec=true\nStartupWMClass=Drags\n"},
                     {"org.lanternfly.other.desktop", "Name=Other\nExec=true\nStartupWMClass=Other\n"}},
         .workspace = true},
        {{"TheTitleBarMovesTheWindowButNeverAboveTheMenuBar", outsideTheClient},
         {"EdgesAndCornersResizeTheWindowButNotBelowItsSmallestSize", outsideTheClient},
         {"ADragPostedToTheProcessActsWithoutMovingThePointer",
          "X has no posting to a process: events posted to a pid go to its window brought forward, through the "
          "pointer, which moves"}});
}

INSTANTIATE_TEST_SUITE_P(Host, DragsContract, ::testing::Values(HarnessFactory(makeDragsHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
