#include "ToviPlatform/Desktop/tests/PasteboardContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

// The simulated desktop's boards; another app's copy goes to the same board, as any app's does.
class SimPasteboardHarness : public Contract::PasteboardHarness {
public:
    SimPasteboardHarness() : sim(clock, Scene::standard()) {}
    std::shared_ptr<Pasteboards> boards() override { return sim.desktop()->pasteboardsFacility; }
    void anotherAppCopies(const std::string& text) override {
        auto board = sim.desktop()->pasteboardsFacility->named(generalPasteboardName);
        board->clearContents();
        (void)board->setString(text);
    }

    ToviTesting::ManualClock clock;
    SimDesktop sim;
};

std::unique_ptr<Contract::PasteboardHarness> makePasteboardHarness() {
    return std::make_unique<SimPasteboardHarness>();
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, PasteboardContract, ::testing::Values(PasteboardFactory(ToviSim::makePasteboardHarness)));
}  // namespace ToviPlatform::Contract
