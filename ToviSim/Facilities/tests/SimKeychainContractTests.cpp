/*
 * Runs the shared keychain contract against the simulated keychain and adds tests for what a scene
 * or a test puts into it. The harness passes the contract's locked and absent faults on to the
 * simulated desktop, where they can be switched on and off while the desktop runs.
 */
#include "ToviPlatform/Desktop/tests/KeychainContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

class SimKeychainHarness : public Contract::KeychainHarness {
public:
    SimKeychainHarness() : sim(clock, scene) {}
    std::shared_ptr<Keychain> keychain() override { return sim.desktop()->keychainFacility; }
    bool canFault() override { return true; }
    void setLocked(bool locked) override { sim.setKeychainLocked(locked); }
    void setAbsent(bool absent) override { sim.setKeychainAbsent(absent); }

    // The clock and scene come ahead of `sim`, whose initialiser uses them both.
    ToviTesting::ManualClock clock;
    // Named: of a temporary Scene{}, GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    const Scene scene;
    SimDesktop sim;
};

std::unique_ptr<Contract::KeychainHarness> makeSimKeychain() { return std::make_unique<SimKeychainHarness>(); }

TEST(SimKeychain, ASceneBringsItsItemsAndFaults) {
    ToviTesting::ManualClock clock;
    Scene scene;
    scene.keychain.items.push_back(
        {.service = "com.lanternfly.app", .account = "openai", .label = "old", .data = "k1"});
    // Set before the desktop is built, so the very first query already meets a locked keychain.
    scene.keychain.locked = true;
    SimDesktop sim(clock, scene);
    auto& keychain = sim.desktop()->keychain();
    const SecItemQuery openai{.service = "com.lanternfly.app", .account = "openai"};
    // The query matches the stored item, yet the lock decides the answer; the same query returns
    // "k1" once the lock is off.
    EXPECT_EQ(keychain.copyMatching(openai, SecReturn::data).status, KeychainStatus::interactionNotAllowed);
    sim.setKeychainLocked(false);
    EXPECT_EQ(keychain.copyMatching(openai, SecReturn::data).data, "k1");
}

// Service and account together make two items namesakes; label and data don't count. Placing works
// even while the keychain is absent, so a test can prepare items under a fault.
TEST(SimKeychain, APlacedItemReplacesItsNamesakeWhateverTheFaults) {
    ToviTesting::ManualClock clock;
    const Scene scene;
    SimDesktop sim(clock, scene);
    sim.setKeychainAbsent(true);
    sim.placeKeychainItem({.service = "s", .account = "a", .label = "first", .data = "one"});
    // A lone 0xFF byte is not valid UTF-8, so getting it back unchanged shows that the data is
    // kept as bytes and not as text.
    sim.placeKeychainItem({.service = "s", .account = "a", .label = "second", .data = std::string("\xff", 1)});
    sim.setKeychainAbsent(false);
    const auto items = sim.keychainItems();
    // Stops the test here when the list is empty, before the first item is read.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "second");
    EXPECT_EQ(sim.desktop()->keychain().copyMatching({.service = "s", .account = "a"}, SecReturn::data).data,
              std::string("\xff", 1));
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, KeychainContract, ::testing::Values(KeychainHarnessFactory(ToviSim::makeSimKeychain)));
}  // namespace ToviPlatform::Contract
