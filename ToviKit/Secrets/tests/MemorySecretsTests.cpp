#include "ToviKit/Secrets/MemorySecrets.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ToviKit/Secrets/KeyEntry.h"

namespace ToviKit {
namespace {

using ToviCore::ProviderKind;

TEST(MemorySecrets, KeepsTrimmedKeysPerKindAndRemovesOnBlank) {
    MemorySecrets secrets;
    EXPECT_EQ(secrets.secret(ProviderKind::openAI), std::nullopt);
    EXPECT_FALSE(secrets.hasSecret(ProviderKind::openAI));
    EXPECT_TRUE(secrets.setSecret(" \tsk-1\r\n", ProviderKind::openAI));
    EXPECT_EQ(secrets.secret(ProviderKind::openAI), "sk-1");
    EXPECT_TRUE(secrets.hasSecret(ProviderKind::openAI));
    EXPECT_FALSE(secrets.hasSecret(ProviderKind::local));
    EXPECT_TRUE(secrets.setSecret("\n ", ProviderKind::openAI));
    EXPECT_FALSE(secrets.hasSecret(ProviderKind::openAI));
    EXPECT_TRUE(secrets.setSecret("", ProviderKind::gemini));
}

TEST(MemorySecrets, ATypedBlankKeyLeavesTheStoredOne) {
    MemorySecrets secrets;
    ASSERT_TRUE(secrets.setSecret("kept", ProviderKind::local));
    EXPECT_EQ(saveEnteredKey(secrets, " ", ProviderKind::local), KeyEntry::noKey);
    EXPECT_EQ(secrets.secret(ProviderKind::local), "kept");
}

TEST(MemorySecrets, ReadsAndWritesFromManyThreadsSeeWholeValues) {
    MemorySecrets secrets;
    const std::string longKey(256, 'k');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (t % 2 == 0) {
                    EXPECT_TRUE(secrets.setSecret(i % 2 ? longKey : "", ProviderKind::anthropic));
                } else if (auto value = secrets.secret(ProviderKind::anthropic)) {
                    EXPECT_EQ(*value, longKey);
                }
            }
        });
    for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace ToviKit
