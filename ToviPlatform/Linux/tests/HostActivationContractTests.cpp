// The Activation suite against this machine's desktop, on an X stage of its
// own: Calculator (the fixture app's) running with one window behind
// Finder's, the Mac's apps as the stage plays them (MacAppsStage.h), and
// the host's workspace, accessibility and programs. This desktop has no
// AppleScript and no Dock: those ways are refused.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/ActivationContract.h"
#include "ToviPlatform/Linux/tests/MacAppsStage.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

class HostActivationHarness : public Testing::BasicMacAppsHarness<Contract::ActivationHarness> {
public:
    HostActivationHarness() {
        if (!standStage()) return;
        calculator_.emplace(*stage_, start("com.apple.calculator"));
        finder_.emplace(*stage_, start("com.apple.finder", {(home_ / "Documents").string()}));
        if (!standDesktop()) return;
        if (!Testing::windowsKnown(*desktop_, calculator_->pid()) ||
            !Testing::windowsKnown(*desktop_, finder_->pid())) {
            missing_ = "the accessibility bus did not tell the stage's windows";
            return;
        }
        // Finder's window, shown last, is in front.
        if (!ToviTesting::eventually([&] {
                const auto front = desktop_->workspace().frontmostApplication();
                return front && front->pid == finder_->pid();
            }))
            missing_ = "Finder's window did not come to the front of the stage";
    }

    pid_t32 appPid() override { return calculator_ ? calculator_->pid() : 0; }
    std::optional<std::string> cannotStage(std::string_view test) override {
        if (test == "ARefusedWayLeavesItBehindWhileAnotherBringsItForward")
            return "an X app cannot refuse to come forward: the window manager itself takes _NET_ACTIVE_WINDOW "
                   "and AXRaise, so only the simulation stages a refusal";
        return std::nullopt;
    }
    void refuse(Contract::ActivationWay) override {}
    void activateLate(double) override {}
    std::optional<std::string> lacks(Contract::ActivationWay way) override {
        if (way == Contract::ActivationWay::appleScript) return "this desktop has no AppleScript (osascript)";
        if (way == Contract::ActivationWay::dock) return "this desktop runs no Dock";
        return std::nullopt;
    }

private:
    std::optional<FixtureApp> calculator_;
    std::optional<FixtureApp> finder_;
};

std::unique_ptr<Contract::ActivationHarness> makeHostActivationHarness() {
    return std::make_unique<HostActivationHarness>();
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Host, ActivationContract,
                         ::testing::Values(ActivationFactory(ToviPlatform::Linux::makeHostActivationHarness)));
}  // namespace ToviPlatform::Contract
