// This host's desktop alone owns no windows: the window app brings its own
// facility (its suite is Qt/AppWindowsContract). Here, the contract's answers
// without windows, and no window to order.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/AppWindowsContract.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {
namespace {

class HostAppWindowsHarness : public Contract::AppWindowsHarness {
public:
    std::shared_ptr<AppWindows> appWindows() override { return desktop->appWindowsFacility; }
    std::optional<std::uint32_t> addWindow(const AppWindow&) override { return std::nullopt; }

    std::shared_ptr<const Desktop> desktop = hostDesktop(Files::Path("/nonexistent/lanternfly-test"));
};

std::unique_ptr<Contract::AppWindowsHarness> makeHostAppWindows() { return std::make_unique<HostAppWindowsHarness>(); }

TEST(HostAppWindows, WithoutTheWindowAppThereAreNoOwnWindows) {
    const auto desktop = hostDesktop(Files::Path("/nonexistent/lanternfly-test"));
    ASSERT_TRUE(desktop->appWindowsFacility);
    EXPECT_TRUE(desktop->appWindows().windows().empty());
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Host, AppWindowsContract,
                         ::testing::Values(AppWindowsHarnessFactory(ToviPlatform::Linux::makeHostAppWindows)));
}  // namespace ToviPlatform::Contract
