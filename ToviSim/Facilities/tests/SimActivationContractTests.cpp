// The activation contract on the simulated desktop: a refused way is the
// scene's refusedActivations, a late activation its activationDelay.
#include "ToviPlatform/Desktop/tests/ActivationContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

class SimActivationHarness : public BasicSimHarness<Contract::ActivationHarness> {
public:
    SimActivationHarness() : BasicSimHarness(scene(), "calculator") {}
    void refuse(Contract::ActivationWay way) override {
        // The contract's ways are the simulation's, in the same order.
        sim.refuseActivation("calculator", static_cast<ToviSim::ActivationWay>(static_cast<int>(way)));
    }
    void activateLate(double seconds) override { sim.setActivationDelay("calculator", seconds); }

private:
    static Scene scene() {
        Scene scene = Scene::standard();
        for (AppSpec& app : scene.apps)
            if (app.key == "finder") app.addWindow(WindowSpec::make("Documents", makeRect(100, 100, 700, 450)));
        auto& calculator = scene.addApp(AppSpec::make("Calculator", "com.apple.calculator", "calculator"));
        calculator.addWindow(WindowSpec::make("Calculator", makeRect(600, 200, 240, 360), "calculator.window"));
        scene.addDock({"Finder", "Calculator"});
        return scene;
    }
};

}  // namespace

std::unique_ptr<Contract::ActivationHarness> makeActivationHarness() {
    return std::make_unique<SimActivationHarness>();
}

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, ActivationContract, ::testing::Values(ActivationFactory(ToviSim::makeActivationHarness)));
}  // namespace ToviPlatform::Contract
