// The HeldInput suite against this machine's desktop: its scene in the
// fixture app on an X stage of its own, the person's keys held through XTest
// on a connection of their own. The suite times holds and repeats on virtual
// time, which a real display does not keep, so it says so and skips.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/HeldInputContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Linux {
namespace {

class HostHeldInputHarness : public BasicHostHarness<Contract::HeldInputHarness> {
public:
    HostHeldInputHarness() : BasicHostHarness("heldinput", {}) {}
    void personKeyDown(std::uint16_t keyCode) override { person_.macKey(keyCode, true); }
    void personKeyUp(std::uint16_t keyCode) override { person_.macKey(keyCode, false); }

private:
    Testing::XTestKeyboard person_{XConnection::open(stage().display())};
};

// The skip of every test when no stage stands here.
class UnstagedHeldInput : public Contract::HeldInputHarness {
public:
    explicit UnstagedHeldInput(std::string why) : why_(std::move(why)) {}
    std::shared_ptr<const Desktop> desktop() override { return nullptr; }
    pid_t32 appPid() override { return 0; }
    void personPressesKey(std::uint16_t) override {}
    void personKeyDown(std::uint16_t) override {}
    void personKeyUp(std::uint16_t) override {}
    std::optional<std::string> missing() override { return why_; }

private:
    std::string why_;
};

std::unique_ptr<Contract::HeldInputHarness> makeHeldInputHarness() {
    if (auto missing = XStage::missingPiece()) return std::make_unique<UnstagedHeldInput>(*missing);
    return std::make_unique<HostHeldInputHarness>();
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Host, HeldInputContract,
                         ::testing::Values(HeldInputFactory(ToviPlatform::Linux::makeHeldInputHarness)));
}  // namespace ToviPlatform::Contract
