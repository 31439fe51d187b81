#pragma once
// The behaviour every Keychain back-end must show, as one parameterised
// suite. A back-end's tests include this header once and instantiate it
// with a factory of its harness:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, KeychainContract, ::testing::Values(KeychainHarnessFactory(makeSimKeychain)));
//
// Every case works in a service of its own, so runs against one real
// service at the same time never meet, and deletes what it made. A back-end
// that cannot run here says why, and the suite skips. The faults (a locked
// or absent keychain) are optional powers; a back-end without them skips
// those cases.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Desktop/Keychain.h"

namespace ToviPlatform::Contract {

class KeychainHarness {
public:
    virtual ~KeychainHarness() = default;
    // Why this back-end cannot run here; none when it can.
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<Keychain> keychain() = 0;
    // Optional powers: the keychain locked, or nothing serving it.
    virtual bool canFault() { return false; }
    virtual void setLocked(bool) {}
    virtual void setAbsent(bool) {}
};

using KeychainHarnessFactory = std::function<std::unique_ptr<KeychainHarness>()>;

class KeychainContract : public ::testing::TestWithParam<KeychainHarnessFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        if (auto why = harness->missing()) GTEST_SKIP() << "no keychain here: " << *why;
        keychain = harness->keychain();
        service = "org.lanternfly.contract." + Crypto::uuid();
    }
    void TearDown() override {
        if (!keychain) return;
        harness->setLocked(false);
        harness->setAbsent(false);
        for (const auto& account : accounts) (void)keychain->deleteItems(query(account));
    }

    SecItemQuery query(const std::string& account) {
        remember(account);
        return SecItemQuery{.service = service, .account = account};
    }
    SecItemAddition item(const std::string& account, std::string data, std::string label = "Contract item") {
        return SecItemAddition{.query = query(account), .label = std::move(label), .valueData = std::move(data)};
    }
    std::optional<std::string> data(const std::string& account) {
        auto copied = keychain->copyMatching(query(account), SecReturn::data);
        if (!copied.ok()) return std::nullopt;
        return copied.data;
    }
    void remember(const std::string& account) {
        for (const auto& a : accounts)
            if (a == account) return;
        accounts.push_back(account);
    }

    std::unique_ptr<KeychainHarness> harness;
    std::shared_ptr<Keychain> keychain;
    std::string service;
    std::vector<std::string> accounts;
};

TEST_P(KeychainContract, AnItemNotThereIsNotFoundByEveryCall) {
    EXPECT_EQ(keychain->copyMatching(query("openai"), SecReturn::data).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain->copyMatching(query("openai"), SecReturn::attributes).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain->update(query("openai"), {.valueData = "k"}), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain->deleteItems(query("openai")), KeychainStatus::itemNotFound);
    // The update found nothing and added nothing.
    EXPECT_EQ(data("openai"), std::nullopt);
}

TEST_P(KeychainContract, AnAddedItemGivesBackItsDataAndAttributes) {
    ASSERT_EQ(keychain->add(item("anthropic", "sk-ant-contract-1", "Lanternfly: Anthropic API key")),
              KeychainStatus::success);
    EXPECT_EQ(data("anthropic"), "sk-ant-contract-1");
    auto copied = keychain->copyMatching(query("anthropic"), SecReturn::attributes);
    ASSERT_TRUE(copied.ok());
    EXPECT_FALSE(copied.data);
    ASSERT_TRUE(copied.attributes);
    EXPECT_EQ(*copied.attributes, (SecItemAttributes{.itemClass = std::string(SecClass::genericPassword),
                                                     .service = service,
                                                     .account = "anthropic",
                                                     .label = "Lanternfly: Anthropic API key",
                                                     .accessible = std::string(SecAccessible::afterFirstUnlock)}));
}

TEST_P(KeychainContract, ASecondAddOfOneItemIsADuplicateAndChangesNothing) {
    ASSERT_EQ(keychain->add(item("gemini", "first")), KeychainStatus::success);
    EXPECT_EQ(keychain->add(item("gemini", "second")), KeychainStatus::duplicateItem);
    EXPECT_EQ(data("gemini"), "first");
}

TEST_P(KeychainContract, AnUpdateChangesTheDataAndAccessibilityAndKeepsTheLabel) {
    ASSERT_EQ(keychain->add(SecItemAddition{.query = query("openrouter"),
                                            .label = "the first label",
                                            .accessible = std::string(SecAccessible::whenUnlocked),
                                            .valueData = "old"}),
              KeychainStatus::success);
    ASSERT_EQ(keychain->update(query("openrouter"), {.valueData = "new"}), KeychainStatus::success);
    EXPECT_EQ(data("openrouter"), "new");
    auto copied = keychain->copyMatching(query("openrouter"), SecReturn::attributes);
    ASSERT_TRUE(copied.ok() && copied.attributes);
    EXPECT_EQ(copied.attributes->label, "the first label");
    EXPECT_EQ(copied.attributes->accessible, SecAccessible::afterFirstUnlock);
}

TEST_P(KeychainContract, ADeletedItemIsGoneAndASecondDeleteFindsNothing) {
    ASSERT_EQ(keychain->add(item("local", "k")), KeychainStatus::success);
    EXPECT_EQ(keychain->deleteItems(query("local")), KeychainStatus::success);
    EXPECT_EQ(data("local"), std::nullopt);
    EXPECT_EQ(keychain->deleteItems(query("local")), KeychainStatus::itemNotFound);
}

TEST_P(KeychainContract, ItemsAreKeptApartByServiceAndByAccount) {
    const std::string other = service + ".other";
    ASSERT_EQ(keychain->add(item("openai", "one")), KeychainStatus::success);
    ASSERT_EQ(keychain->add(item("anthropic", "two")), KeychainStatus::success);
    ASSERT_EQ(keychain->add({.query = {.service = other, .account = "openai"}, .label = "x", .valueData = "three"}),
              KeychainStatus::success);
    EXPECT_EQ(data("openai"), "one");
    EXPECT_EQ(data("anthropic"), "two");
    ASSERT_EQ(keychain->deleteItems(query("openai")), KeychainStatus::success);
    auto theOther = keychain->copyMatching({.service = other, .account = "openai"}, SecReturn::data);
    EXPECT_EQ(theOther.data, "three");
    EXPECT_EQ(data("anthropic"), "two");
    EXPECT_EQ(keychain->deleteItems({.service = other, .account = "openai"}), KeychainStatus::success);
}

TEST_P(KeychainContract, DataIsKeptAsBytesWhateverItHolds) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"empty", ""},
        {"not-utf8", std::string("\xff\xfe\xc3", 3)},
        {"nul-inside", std::string("a\0b", 3)},
        {"blanks-around", "  key \r\n"},
    };
    for (const auto& [account, bytes] : cases) {
        SCOPED_TRACE(account);
        ASSERT_EQ(keychain->add(item(account, bytes)), KeychainStatus::success);
        EXPECT_EQ(data(account), bytes);
        EXPECT_TRUE(keychain->copyMatching(query(account), SecReturn::attributes).ok());
    }
}

TEST_P(KeychainContract, OnlyGenericPasswordsAreServed) {
    SecItemQuery other = query("openai");
    other.itemClass = "inet";
    EXPECT_EQ(keychain->copyMatching(other, SecReturn::data).status, KeychainStatus::param);
    EXPECT_EQ(keychain->add({.query = other, .label = "x", .valueData = "k"}), KeychainStatus::param);
    EXPECT_EQ(data("openai"), std::nullopt);
}

TEST_P(KeychainContract, ALockedKeychainRefusesEveryCallAndKeepsItsItems) {
    if (!harness->canFault()) GTEST_SKIP() << "this back-end cannot lock or remove its keychain from a test";
    ASSERT_EQ(keychain->add(item("openai", "kept")), KeychainStatus::success);
    harness->setLocked(true);
    EXPECT_EQ(keychain->copyMatching(query("openai"), SecReturn::data).status, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain->add(item("anthropic", "k")), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain->update(query("openai"), {.valueData = "changed"}), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain->deleteItems(query("openai")), KeychainStatus::interactionNotAllowed);
    harness->setLocked(false);
    EXPECT_EQ(data("openai"), "kept");
    EXPECT_EQ(data("anthropic"), std::nullopt);
}

TEST_P(KeychainContract, AnAbsentKeychainIsNotAvailableToAnyCall) {
    if (!harness->canFault()) GTEST_SKIP() << "this back-end cannot lock or remove its keychain from a test";
    harness->setAbsent(true);
    EXPECT_EQ(keychain->copyMatching(query("openai"), SecReturn::attributes).status, KeychainStatus::notAvailable);
    EXPECT_EQ(keychain->add(item("openai", "k")), KeychainStatus::notAvailable);
    EXPECT_EQ(keychain->update(query("openai"), {.valueData = "k"}), KeychainStatus::notAvailable);
    EXPECT_EQ(keychain->deleteItems(query("openai")), KeychainStatus::notAvailable);
    harness->setAbsent(false);
    EXPECT_EQ(data("openai"), std::nullopt);
}

}  // namespace ToviPlatform::Contract
