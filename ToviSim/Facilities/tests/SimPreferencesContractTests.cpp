/*
 * Runs the shared preferences contract against a simulated desktop. Each harness owns a clock and
 * a desktop, hands out that desktop's preferences facility, and can make its next write fail.
 */
#include "ToviPlatform/Desktop/tests/PreferencesContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

// The simulated Mac's domains: every facility of one desktop shares its world.
class SimPreferencesHarness : public Contract::PreferencesHarness {
public:
    SimPreferencesHarness() : sim(clock, Scene::standard()) {}
    std::shared_ptr<Preferences> preferences() override { return sim.desktop()->preferencesFacility; }
    std::shared_ptr<Preferences> another() override { return sim.desktop()->preferencesFacility; }
    bool canFailWrites() override { return true; }
    void failNextWrite() override { sim.failNextPreferenceWrite(); }

    // Must stay declared before sim: members are built in this order, and sim's constructor is
    // given the clock. Destruction runs in reverse, so the clock also outlives the desktop.
    ToviTesting::ManualClock clock;
    SimDesktop sim;
};

std::unique_ptr<Contract::PreferencesHarness> makeSimPreferences() { return std::make_unique<SimPreferencesHarness>(); }

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, PreferencesContract,
                         ::testing::Values(PreferencesHarnessFactory(ToviSim::makeSimPreferences)));
}  // namespace ToviPlatform::Contract
