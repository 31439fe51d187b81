#pragma once
// Secrets tests on a keychain: the simulated one, or the Secret Service of
// the session bus (skipped, saying why, where none answers). Each test
// works in a service of its own and deletes every item it made.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Linux/LinuxKeychain.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviKit {

// The keychain a test runs on.
enum class SecretsBackend { sim, secretService };

class SecretsTestBase {
protected:
    // False (and the reason in `why`) when the back-end cannot run here.
    bool start(SecretsBackend backend, std::string& why) {
        std::shared_ptr<const ToviPlatform::Desktop> desktop;
        if (backend == SecretsBackend::secretService) {
            if (auto missing = ToviPlatform::Linux::keychainMissing()) {
                why = *missing + "; scripts/test runs these tests with a Secret Service of their own";
                return false;
            }
            desktop = std::make_shared<const ToviPlatform::Desktop>(
                ToviPlatform::Desktop{.backendName = "linux", .keychainFacility = ToviPlatform::Linux::makeKeychain()});
        } else {
            // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
            sim = std::make_unique<ToviSim::SimDesktop>(clock, ToviSim::Scene());
            desktop = sim->desktop();
        }
        installed = std::make_unique<ToviPlatform::ScopedDesktop>(desktop);
        store_ = std::make_unique<KeychainSecrets>("org.lanternfly.test." + ToviPlatform::Crypto::uuid());
        forget(*store_);
        return true;
    }
    void stop() {
        if (!installed) return;
        if (sim) {
            sim->setKeychainLocked(false);
            sim->setKeychainAbsent(false);
        }
        for (auto& made : toForget)
            for (auto kind : ToviCore::allCases<ToviCore::ProviderKind>()) (void)made.setSecret("", kind);
        installed.reset();
    }
    // Deletes the items of `other` when the test ends.
    void forget(const KeychainSecrets& other) { toForget.push_back(other); }

    KeychainSecrets& store() { return *store_; }
    ToviPlatform::Keychain& keychain() { return ToviPlatform::desktop().keychain(); }

    ToviTesting::ManualClock clock;
    std::unique_ptr<ToviSim::SimDesktop> sim;

private:
    std::unique_ptr<ToviPlatform::ScopedDesktop> installed;
    std::unique_ptr<KeychainSecrets> store_;
    std::vector<KeychainSecrets> toForget;
};

class SecretsOnBackend : public ::testing::TestWithParam<SecretsBackend>, protected SecretsTestBase {
protected:
    void SetUp() override {
        std::string why;
        if (!start(GetParam(), why)) GTEST_SKIP() << "no keychain here: " << why;
    }
    void TearDown() override { stop(); }
};

class SimSecrets : public ::testing::Test, protected SecretsTestBase {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(start(SecretsBackend::sim, why));
    }
    void TearDown() override { stop(); }
};

// Runs a SecretsOnBackend suite on both keychains; the Secret Service's
// cases carry the prefix the SecretService label picks.
#define INSTANTIATE_SECRETS_ON_BOTH(suite)                                                   \
    INSTANTIATE_TEST_SUITE_P(Sim, suite, ::testing::Values(::ToviKit::SecretsBackend::sim)); \
    INSTANTIATE_TEST_SUITE_P(SecretService, suite, ::testing::Values(::ToviKit::SecretsBackend::secretService))

}  // namespace ToviKit
