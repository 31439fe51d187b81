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
        {.scene = "desktop",
         .entries = {{"org.lanternfly.contract.desktop", "Name=Contract\nExec=true\nStartupWMClass=Contract\n"}},
         .workspace = true},
        {{"PressingTheButtonRunsItsBehaviourAndNotifies",
          "Qt's press is an animated click that lands after the action answers; the suite reads the value at once "
          "(AtspiAccessibilityTests waits for it)"},
         {"HungAppTimesOutOnlyAfterTheMessagingTimeout", noFaults}},
        {.waitsForTheApp = true});
}

INSTANTIATE_TEST_SUITE_P(Host, DesktopContract, ::testing::Values(HarnessFactory(makeDesktopHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
