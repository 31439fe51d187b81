/*
 * Runs the shared hot-key contract against the simulated desktop's hot-key facility. The harness
 * turns the contract's key events into the simulated person's, and can have another app hold a
 * combination first.
 */
#include "ToviPlatform/Desktop/tests/HotKeysContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

class SimHotKeysHarness : public Contract::HotKeysHarness {
public:
    SimHotKeysHarness() : sim(clock, scene) {}
    std::shared_ptr<HotKeys> hotKeys() override { return sim.desktop()->hotKeysFacility; }
    // Press and release both come through here, told apart by `down`.
    void key(std::uint32_t keyCode, std::uint32_t modifiers, bool down) override {
        sim.person().holdHotKey(keyCode, modifiers, down);
    }
    void takeElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) override {
        sim.takeHotKey({.keyCode = keyCode, .modifiers = modifiers, .by = "Another app"});
    }

    // Members are initialised in the order declared: `sim` is built from the clock and the scene,
    // so it has to stay last.
    ToviTesting::ManualClock clock;
    const Scene scene;
    SimDesktop sim;
};

std::unique_ptr<Contract::HotKeysHarness> makeSimHotKeys() { return std::make_unique<SimHotKeysHarness>(); }

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, HotKeysContract, ::testing::Values(HotKeysHarnessFactory(ToviSim::makeSimHotKeys)));
}  // namespace ToviPlatform::Contract
