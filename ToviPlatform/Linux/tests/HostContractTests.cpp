// The contract suites against this machine's desktop: each suite's scene in
// the fixture app on an X stage of its own, read and driven through the
// host's facilities. A test the host cannot stage skips with its reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/DesktopContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

using Linux::hostHarness;
using Linux::noFaults;

std::unique_ptr<ContractHarness> makeDesktopHarness() {
    return hostHarness(
        "desktop",
        {{"WorkspaceKnowsTheAppInFront",
          "this host serves no workspace yet (the running apps come with the next issue)"},
         {"PasteboardCountsEveryChange",
          "this host serves no pasteboard yet (the clipboard comes with the next issue)"},
         {"PressingTheButtonRunsItsBehaviourAndNotifies",
          "Qt's press is an animated click that lands after the action answers; the suite reads the value at once "
          "(AtspiAccessibilityTests waits for it)"},
         {"WithoutTrustEveryCallIsRefused", noFaults},
         {"HungAppTimesOutOnlyAfterTheMessagingTimeout", noFaults}});
}

INSTANTIATE_TEST_SUITE_P(Host, DesktopContract, ::testing::Values(HarnessFactory(makeDesktopHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
