// The provider form's key as the coordinator saves it, on the simulated
// keychain and on the Secret Service of the session bus: trimmed into the
// keychain, and nowhere else (not the settings, the window or a log line).
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/Secrets/tests/SecretsFixture.h"
#include "ToviPlatform/System/Log.h"

namespace ToviKit::CoordinatorTesting {
namespace {

using ToviCore::ProviderKind;

class CoordinatorKeys : public SecretsOnBackend {
protected:
    void SetUp() override {
        ToviPlatform::setLogSinkForTesting([this](const ToviPlatform::LogRecord& record) {
            const std::lock_guard guard(logLock);
            logged += record.message + "\n";
        });
        SecretsOnBackend::SetUp();
    }
    void TearDown() override {
        SecretsOnBackend::TearDown();
        ToviPlatform::setLogSinkForTesting({});
    }
    std::mutex logLock;
    std::string logged;
};

TEST_P(CoordinatorKeys, TheFormsKeyLandsInTheKeychainAndNowhereElse) {
    const std::string address = "https://api.openai.com/v1";
    const KeychainSecrets scoped = store().scoped(address);
    forget(scoped);
    Desk desk(Desk::granted(), std::make_shared<KeychainSecrets>(store()));
    const ToviUI::UIModelSettings choice{.provider = ToviUI::UIProvider::openAI, .baseURL = address, .model = "gpt-6"};
    ASSERT_TRUE(desk.coordinator->models().saveModel(choice, std::string("  sk-form-Q7w2Z9x4 \n")));
    EXPECT_EQ(scoped.secret(ProviderKind::openAI), "sk-form-Q7w2Z9x4");
    EXPECT_TRUE(desk.model->modelSettings().hasKey);
    const auto encoded = desk.coordinator->settings().encoded();
    ASSERT_TRUE(encoded);
    const std::string stored = encoded->dump();
    EXPECT_EQ(stored.find("Q7w2Z9x4"), std::string::npos) << "the settings hold no key";
    {
        const std::lock_guard guard(logLock);
        EXPECT_EQ(logged.find("Q7w2Z9x4"), std::string::npos) << "no log line holds the key";
    }

    // Blank text keeps it; the form's Remove key takes it away.
    ASSERT_TRUE(desk.coordinator->models().saveModel(choice, std::string(" \t")));
    EXPECT_EQ(scoped.secret(ProviderKind::openAI), "sk-form-Q7w2Z9x4");
    ASSERT_TRUE(desk.coordinator->models().forgetModelKey());
    EXPECT_FALSE(scoped.hasSecret(ProviderKind::openAI));
    EXPECT_FALSE(desk.model->modelSettings().hasKey);
}

INSTANTIATE_TEST_SUITE_P(Simulated, CoordinatorKeys, ::testing::Values(SecretsBackend::sim));
INSTANTIATE_TEST_SUITE_P(SecretService, CoordinatorKeys, ::testing::Values(SecretsBackend::secretService));

}  // namespace
}  // namespace ToviKit::CoordinatorTesting
