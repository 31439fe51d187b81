#include "ToviPlatform/Desktop/tests/SpeechContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

class SimSpeechHarness : public Contract::SpeechHarness {
public:
    SimSpeechHarness() : sim(clock, Scene{}) {}
    std::shared_ptr<SpeechRecognition> recognition() override { return sim.desktop()->speechRecognitionFacility; }
    ToviTesting::ManualClock clock;
    SimDesktop sim;
};

std::unique_ptr<Contract::SpeechHarness> makeSimSpeech() { return std::make_unique<SimSpeechHarness>(); }

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, SpeechContract, ::testing::Values(SpeechHarnessFactory(ToviSim::makeSimSpeech)));
}  // namespace ToviPlatform::Contract
