#include "ToviPlatform/Desktop/tests/DesktopContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

Scene contractScene() {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Contract", "org.lanternfly.contract", "contract"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Contract", makeRect(100, 100, 600, 400), "contract.window"));
    w.add(NodeSpec::button("OK")
              .withKey("ok")
              .withFrame(makeRect(120, 140, 80, 24))
              .on("press", Effect::setValue("status", AttributeValue("pressed"))));
    w.add(NodeSpec::staticText("idle").withIdentifier("status").withFrame(makeRect(220, 140, 200, 24)));
    w.add(NodeSpec::textField("name").withIdentifier("name").withFrame(makeRect(120, 180, 200, 24)).focusedNode());
    return scene;
}

class SimHarness : public Contract::ContractHarness {
public:
    SimHarness() : sim(clock, contractScene()) {}
    std::shared_ptr<const Desktop> desktop() override { return sim.desktop(); }
    pid_t32 appPid() override { return *sim.pidOf("contract"); }
    void personPressesKey(std::uint16_t keyCode) override { sim.person().pressKey(keyCode); }
    bool canFault() override { return true; }
    void setTrusted(bool trusted) override { sim.setTrusted(trusted); }
    void setHung(bool hung) override { sim.setHung("contract", hung); }
    bool hasVirtualTime() override { return true; }
    void advance(double seconds) override { clock.advance(seconds); }
    bool waitForBlocked(std::size_t count) override { return clock.waitForSleepers(count); }

    ToviTesting::ManualClock clock;
    SimDesktop sim;
};

}  // namespace
std::unique_ptr<Contract::ContractHarness> makeSimHarness() { return std::make_unique<SimHarness>(); }

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, DesktopContract, ::testing::Values(HarnessFactory(ToviSim::makeSimHarness)));
}  // namespace ToviPlatform::Contract
