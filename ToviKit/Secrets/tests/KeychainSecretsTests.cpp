#include "ToviKit/Secrets/KeychainSecrets.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ToviKit/Secrets/KeyEntry.h"
#include "ToviKit/Secrets/tests/SecretsFixture.h"
#include "ToviModels/Backends/ModelBackends.h"

namespace ToviKit {
namespace {

using ToviCore::ProviderKind;
using ToviPlatform::SecItemQuery;
using ToviPlatform::SecReturn;

struct AccountCase {
    ProviderKind kind;
    std::string localAccount;
    std::string account;
    std::string label;
};

class AccountsAndLabels : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountsAndLabels, EachKindHasItsAccountAndLabel) {
    const auto& c = GetParam();
    KeychainSecrets store("com.lanternfly.app", c.localAccount);
    EXPECT_EQ(store.account(c.kind), c.account);
    EXPECT_EQ(store.label(c.kind), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AccountsAndLabels,
    ::testing::Values(
        AccountCase{ProviderKind::chatGPTPlan, "local", "chatgpt", "Lanternfly: ChatGPT plan API key"},
        AccountCase{ProviderKind::openAI, "local", "openai", "Lanternfly: OpenAI API key"},
        AccountCase{ProviderKind::anthropic, "local", "anthropic", "Lanternfly: Anthropic API key"},
        AccountCase{ProviderKind::gemini, "local", "gemini", "Lanternfly: Google Gemini API key"},
        AccountCase{ProviderKind::openRouter, "local", "openrouter", "Lanternfly: OpenRouter API key"},
        AccountCase{ProviderKind::local, "local", "local", "Lanternfly: On this Mac API key"},
        AccountCase{ProviderKind::local, "lanternfly.session", "lanternfly.session", "Lanternfly sign-in"},
        AccountCase{ProviderKind::openAI, "lanternfly.session", "openai", "Lanternfly: OpenAI API key"},
        AccountCase{ProviderKind::local, "local.ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                    "local.ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                    "Lanternfly: On this Mac API key"}));

TEST(KeychainSecretsScoping, AnAddressScopesToTheDigestOfItsTrimmedText) {
    const KeychainSecrets store("org.example.keys");
    const std::string abc = "local.ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(store.scoped("abc").localAccount, abc);
    EXPECT_EQ(store.scoped(" \tabc\r\n").localAccount, abc);
    EXPECT_EQ(store.scoped("abc").localAccount.size(), 70u);
    EXPECT_EQ(store.scoped("abc").service, "org.example.keys");
    // No other normalisation: a trailing "/" or another case is another account.
    EXPECT_NE(store.scoped("http://10.0.0.5:8443/v1").localAccount,
              store.scoped("http://10.0.0.5:8443/v1/").localAccount);
    EXPECT_NE(store.scoped("http://Host/v1").localAccount, store.scoped("http://host/v1").localAccount);
    EXPECT_EQ(store.scoped("").localAccount, "local.e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(KeychainSecretsScoping, TheAccountsHostedModelScopesToTheSessionWhateverTheService) {
    const KeychainSecrets store("org.example.keys", "local.something");
    const KeychainSecrets session = store.scoped(KeychainSecrets::sharedModelURL());
    EXPECT_EQ(session.service, "com.lanternfly.app");
    EXPECT_EQ(session.localAccount, "lanternfly.session");
    EXPECT_EQ(session.label(ProviderKind::local), "Lanternfly sign-in");
    const KeychainSecrets mac = KeychainSecrets::macSession();
    EXPECT_EQ(mac.service, session.service);
    EXPECT_EQ(mac.localAccount, session.localAccount);
}

// The store's behaviour on each keychain: the simulated one and the Secret Service.
class KeychainSecretsOnBoth : public SecretsOnBackend {};

TEST_P(KeychainSecretsOnBoth, AKeyIsStoredTrimmedUnderItsAccountWithItsLabel) {
    ASSERT_TRUE(store().setSecret("  sk-test-0001 \r\n", ProviderKind::openAI));
    EXPECT_EQ(store().secret(ProviderKind::openAI), "sk-test-0001");
    EXPECT_TRUE(store().hasSecret(ProviderKind::openAI));
    auto attributes = keychain().copyMatching(store().query(ProviderKind::openAI), SecReturn::attributes);
    ASSERT_TRUE(attributes.ok() && attributes.attributes);
    EXPECT_EQ(attributes.attributes->label, "Lanternfly: OpenAI API key");
    EXPECT_EQ(attributes.attributes->accessible, ToviPlatform::SecAccessible::afterFirstUnlock);
    // Other kinds stay empty.
    EXPECT_EQ(store().secret(ProviderKind::anthropic), std::nullopt);
    EXPECT_FALSE(store().hasSecret(ProviderKind::anthropic));
}

TEST_P(KeychainSecretsOnBoth, ASecondSaveChangesTheValueAndKeepsTheLabelOfTheAdd) {
    ASSERT_EQ(keychain().add({.query = store().query(ProviderKind::gemini),
                              .label = "a label from before",
                              .accessible = std::string(ToviPlatform::SecAccessible::whenUnlocked),
                              .valueData = "old"}),
              ToviPlatform::KeychainStatus::success);
    ASSERT_TRUE(store().setSecret("new-key", ProviderKind::gemini));
    EXPECT_EQ(store().secret(ProviderKind::gemini), "new-key");
    auto attributes = keychain().copyMatching(store().query(ProviderKind::gemini), SecReturn::attributes);
    ASSERT_TRUE(attributes.ok() && attributes.attributes);
    EXPECT_EQ(attributes.attributes->label, "a label from before");
    EXPECT_EQ(attributes.attributes->accessible, ToviPlatform::SecAccessible::afterFirstUnlock);
}

TEST_P(KeychainSecretsOnBoth, BlankTextDeletesTheItemAndSucceedsWhenThereWasNone) {
    ASSERT_TRUE(store().setSecret("k", ProviderKind::openRouter));
    EXPECT_TRUE(store().setSecret(" \t\r\n ", ProviderKind::openRouter));
    EXPECT_FALSE(store().hasSecret(ProviderKind::openRouter));
    EXPECT_TRUE(store().setSecret("", ProviderKind::openRouter));
}

TEST_P(KeychainSecretsOnBoth, EmptyOrNonUTF8DataReadsAsNoneWhileTheItemExists) {
    for (const auto& [kind, bytes] : std::vector<std::pair<ProviderKind, std::string>>{
             {ProviderKind::openAI, ""}, {ProviderKind::anthropic, std::string("\xc3\x28", 2)}}) {
        ASSERT_EQ(keychain().add({.query = store().query(kind), .label = "x", .valueData = bytes}),
                  ToviPlatform::KeychainStatus::success);
        EXPECT_EQ(store().secret(kind), std::nullopt);
        EXPECT_TRUE(store().hasSecret(kind));
    }
}

TEST_P(KeychainSecretsOnBoth, AStoredValueIsReadAsItIsWithoutTrimming) {
    ASSERT_EQ(keychain().add({.query = store().query(ProviderKind::local), .label = "x", .valueData = " spaced "}),
              ToviPlatform::KeychainStatus::success);
    EXPECT_EQ(store().secret(ProviderKind::local), " spaced ");
}

TEST_P(KeychainSecretsOnBoth, ScopedStoresKeepEachServersKeyApart) {
    KeychainSecrets one = store().scoped("http://10.0.0.5:8443/v1");
    KeychainSecrets sameWithBlanks = store().scoped("  http://10.0.0.5:8443/v1\n");
    KeychainSecrets slashed = store().scoped("http://10.0.0.5:8443/v1/");
    forget(one);
    forget(slashed);
    ASSERT_TRUE(one.setSecret("server-key", ProviderKind::local));
    EXPECT_EQ(sameWithBlanks.secret(ProviderKind::local), "server-key");
    EXPECT_EQ(slashed.secret(ProviderKind::local), std::nullopt);
    EXPECT_EQ(store().secret(ProviderKind::local), std::nullopt);
}

TEST_P(KeychainSecretsOnBoth, ATypedBlankKeyIsNoKeyAndLeavesTheStoredOne) {
    ASSERT_TRUE(store().setSecret("kept-key", ProviderKind::anthropic));
    EXPECT_EQ(saveEnteredKey(store(), "  \r\n", ProviderKind::anthropic), KeyEntry::noKey);
    EXPECT_EQ(store().secret(ProviderKind::anthropic), "kept-key");
    EXPECT_EQ(saveEnteredKey(store(), " typed-key\r\n", ProviderKind::anthropic), KeyEntry::saved);
    EXPECT_EQ(store().secret(ProviderKind::anthropic), "typed-key");
}

INSTANTIATE_SECRETS_ON_BOTH(KeychainSecretsOnBoth);

// Faults only the simulated keychain can show.
class KeychainSecretsFaults : public SimSecrets {};

TEST_F(KeychainSecretsFaults, ALockedOrAbsentKeychainFailsEveryCallAndKeepsTheItem) {
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "absent");
        ASSERT_TRUE(store().setSecret("stored-key", ProviderKind::openAI));
        if (locked)
            sim->setKeychainLocked(true);
        else
            sim->setKeychainAbsent(true);
        EXPECT_FALSE(store().setSecret("replacement-key", ProviderKind::openAI));
        EXPECT_FALSE(store().setSecret("", ProviderKind::openAI));
        EXPECT_FALSE(store().setSecret("new-key", ProviderKind::gemini));
        EXPECT_EQ(store().secret(ProviderKind::openAI), std::nullopt);
        EXPECT_FALSE(store().hasSecret(ProviderKind::openAI));
        EXPECT_EQ(saveEnteredKey(store(), "typed-key", ProviderKind::openAI), KeyEntry::failed);
        sim->setKeychainLocked(false);
        sim->setKeychainAbsent(false);
        EXPECT_EQ(store().secret(ProviderKind::openAI), "stored-key");
        EXPECT_FALSE(store().hasSecret(ProviderKind::gemini));
    }
    EXPECT_EQ(keySaveFailedSentence(), "Lanternfly could not save the key in the Keychain.");
}

TEST_F(KeychainSecretsFaults, WithoutAKeychainInstalledNothingIsStoredOrRead) {
    ToviPlatform::ScopedDesktop none(nullptr);
    EXPECT_FALSE(store().setSecret("k", ProviderKind::openAI));
    EXPECT_EQ(store().secret(ProviderKind::openAI), std::nullopt);
    EXPECT_FALSE(store().hasSecret(ProviderKind::openAI));
}

TEST_F(KeychainSecretsFaults, AReadSaysWhenTheKeychainCouldNotAnswer) {
    using ToviCore::SecretFailure;
    using ToviCore::SecretRead;
    ASSERT_TRUE(store().setSecret("stored-key", ProviderKind::openAI));
    EXPECT_EQ(store().read(ProviderKind::openAI), (SecretRead{.key = "stored-key"}));
    EXPECT_EQ(store().read(ProviderKind::gemini), SecretRead{}) << "no item is no key, not a failure";
    sim->setKeychainLocked(true);
    EXPECT_EQ(store().read(ProviderKind::openAI), (SecretRead{.failure = SecretFailure::locked}));
    EXPECT_EQ(store().read(ProviderKind::gemini), (SecretRead{.failure = SecretFailure::locked}));
    sim->setKeychainLocked(false);
    sim->setKeychainAbsent(true);
    EXPECT_EQ(store().read(ProviderKind::openAI), (SecretRead{.failure = SecretFailure::unavailable}));
    sim->setKeychainAbsent(false);
    {
        ToviPlatform::ScopedDesktop none(nullptr);
        EXPECT_EQ(store().read(ProviderKind::openAI), (SecretRead{.failure = SecretFailure::unavailable}));
    }
    EXPECT_EQ(store().read(ProviderKind::openAI), (SecretRead{.key = "stored-key"}));
}

// A process whose session bus is nowhere: the Secret Service's keychain
// reads as unavailable, and the model built on it refuses with the sentence.
bool noSecretServiceReadsAsUnavailable() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lanternfly-test-bus", 1);
    ::unsetenv("DISPLAY");
    ToviPlatform::ScopedDesktop linux(std::make_shared<const ToviPlatform::Desktop>(
        ToviPlatform::Desktop{.backendName = "linux", .keychainFacility = ToviPlatform::Linux::makeKeychain()}));
    const KeychainSecrets keys{std::string(KeychainSecrets::appService)};
    if (keys.read(ProviderKind::openAI).failure != ToviCore::SecretFailure::unavailable) return false;
    auto backend = ToviModels::ModelBackends::make({.provider = ProviderKind::openAI, .model = "m"}, keys);
    try {
        (void)backend->makeSession({}, nullptr);
    } catch (const ToviCore::LLMError& error) {
        return error.message == ToviCore::unreadableKeySentence(ToviCore::SecretFailure::unavailable);
    }
    return false;
}

TEST(KeychainSecretsAbsent, WithoutASecretServiceAReadIsUnavailable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(noSecretServiceReadsAsUnavailable() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ToviKit
