#include "ToviPlatform/Linux/LinuxKeychain.h"

#include <unistd.h>

#include <cstdlib>

#include "ToviPlatform/Desktop/tests/KeychainContract.h"
#include "ToviPlatform/Linux/tests/EmptySecretService.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviPlatform::Linux {
namespace {

// The Secret Service of the session bus (scripts/test starts one).
class SecretServiceHarness : public Contract::KeychainHarness {
public:
    std::optional<std::string> missing() override {
        auto why = keychainMissing();
        if (why) *why += "; scripts/test runs these tests with a Secret Service of their own";
        return why;
    }
    std::shared_ptr<Keychain> keychain() override { return makeKeychain(); }
};

std::unique_ptr<Contract::KeychainHarness> makeSecretService() { return std::make_unique<SecretServiceHarness>(); }

// Every call in a process whose session bus is nowhere: all fail as
// notAvailable at once, and nothing is kept anywhere else.
bool everyCallNotAvailableWithoutABus() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lanternfly-test-bus", 1);
    ::unsetenv("DISPLAY");
    auto keychain = makeKeychain();
    const SecItemQuery query{.service = "org.lanternfly.contract.absent", .account = "openai"};
    return keychain->copyMatching(query, SecReturn::data).status == KeychainStatus::notAvailable &&
           keychain->add({.query = query, .label = "x", .valueData = "k"}) == KeychainStatus::notAvailable &&
           keychain->update(query, {.valueData = "k"}) == KeychainStatus::notAvailable &&
           keychain->deleteItems(query) == KeychainStatus::notAvailable && keychainMissing().has_value();
}

// In a child process of its own, so no connection made before is reused.
TEST(LinuxKeychainAbsent, WithoutASessionBusEveryCallIsNotAvailable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(everyCallNotAvailableWithoutABus() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A Secret Service with no default collection (one restarted empty) keeps no
// key: a read is notAvailable, as a save is, and the keychain says why;
// never "no key stored", which would send a request without one.
int noDefaultCollection() {
    ToviPlatform::Testing::TemporaryFolder scratch("lanternfly-empty-keyring");
    std::string why;
    auto service = Testing::EmptySecretService::start(scratch.path(), &why);
    if (!service) return 2;
    auto keychain = makeKeychain();
    const SecItemQuery query{.service = "org.lanternfly.contract.empty", .account = "local"};
    if (keychain->copyMatching(query, SecReturn::data).status != KeychainStatus::notAvailable) return 3;
    if (keychain->unavailableReason() != "the Secret Service has no default collection") return 4;
    if (keychain->add({.query = query, .label = "x", .valueData = "k"}) != KeychainStatus::notAvailable) return 5;
    if (keychainMissing() != "the Secret Service has no default collection") return 6;
    return 0;
}

TEST(LinuxKeychainEmpty, AServiceWithNoDefaultCollectionReadsAsNotAvailable) {
    for (const char* program : {"/usr/bin/dbus-daemon", "/usr/bin/gnome-keyring-daemon"})
        if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(noDefaultCollection()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(SecretService, KeychainContract,
                         ::testing::Values(KeychainHarnessFactory(ToviPlatform::Linux::makeSecretService)));
}  // namespace ToviPlatform::Contract
