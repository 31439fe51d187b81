/*
 * Runs the shared programs contract against the simulated desktop. The factory extends the common
 * contract scene with known system settings, trash and shortcuts, and the harness then lets the
 * contract change program times and read the resulting state back from the simulation.
 */
#include "ToviPlatform/Desktop/tests/ProgramsContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {

Scene contractScene();  // SimContractTests.cpp

namespace {

class SimProgramsHarness : public BasicSimHarness<Contract::ProgramsHarness> {
public:
    using BasicSimHarness::BasicSimHarness;
    void setProgramSeconds(std::string_view program, double seconds) override {
        // This is a copy, so the new time counts only once setSystem puts it back. It goes in
        // front of the times already listed and names no arguments, so it is not tied to one form
        // of the program.
        SystemSpec system = sim.system();
        system.programTimes.insert(system.programTimes.begin(),
                                   ProgramTime{.program = std::string(program), .seconds = seconds});
        sim.setSystem(system);
    }
    std::size_t programsRunning() override { return sim.runningPrograms().size(); }
    Contract::SystemReadings readings() override {
        const SystemSpec system = sim.system();
        return {.brightness = system.brightness,
                .mediaPlaying = system.mediaPlaying,
                .screenLocked = system.screenLocked,
                .doNotDisturb = system.doNotDisturb,
                .trashItems = system.trash.size(),
                .displayAsleep = sim.displayAsleep()};
    }
};

std::unique_ptr<Contract::ContractHarness> makeProgramsHarness() {
    Scene scene = contractScene();
    auto& other = scene.addApp(AppSpec::make("Other", "org.lanternfly.other", "other"));
    // Installed but not running, so a program that launches it has a visible effect.
    other.running = false;
    scene.system.brightness = 0.5;
    scene.system.trash = {"old.txt", "draft.pages"};
    scene.shortcuts = {"Do Not Disturb On", "Do Not Disturb Off"};
    return std::make_unique<SimProgramsHarness>(std::move(scene), "contract");
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, ProgramsContract, ::testing::Values(HarnessFactory(ToviSim::makeProgramsHarness)));
}  // namespace ToviPlatform::Contract
