#include "ToviPlatform/Desktop/tests/SpeechContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

class SimSpeechHarness : public Contract::SpeechHarness {
public:
    SimSpeechHarness() : sim(clock, scene) {}
    std::shared_ptr<SpeechRecognition> recognition() override { return sim.desktop()->speechRecognitionFacility; }
    ToviTesting::ManualClock clock;
    // Named: of a temporary Scene{}, GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    const Scene scene;
    SimDesktop sim;
};

std::unique_ptr<Contract::SpeechHarness> makeSimSpeech() { return std::make_unique<SimSpeechHarness>(); }

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, SpeechContract, ::testing::Values(SpeechHarnessFactory(ToviSim::makeSimSpeech)));
}  // namespace ToviPlatform::Contract
