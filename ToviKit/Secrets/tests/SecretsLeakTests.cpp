// Nothing of a key is kept outside the keychain: after keys are saved, read,
// replaced and refused, no file under the person's settings, data, cache
// or state folders and no log line holds any stretch of a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ToviKit/Secrets/KeyEntry.h"
#include "ToviKit/Secrets/tests/SecretsFixture.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit {
namespace {

namespace fs = std::filesystem;
namespace Files = ToviPlatform::Files;
using ToviCore::ProviderKind;

// The person's folders pointed into one temporary home for the test.
class TemporaryHome {
public:
    TemporaryHome() : root_("tovi-secrets-home") {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            const fs::path folder = root_.path() / name;
            fs::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
        Files::overrideFolder(Files::Folder::home, root_.path());
        Files::overrideFolder(Files::Folder::applicationSupport, root_.path() / "XDG_DATA_HOME");
        Files::overrideFolder(Files::Folder::caches, root_.path() / "XDG_CACHE_HOME");
    }
    ~TemporaryHome() {
        Files::overrideFolder(Files::Folder::home, std::nullopt);
        Files::overrideFolder(Files::Folder::applicationSupport, std::nullopt);
        Files::overrideFolder(Files::Folder::caches, std::nullopt);
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    [[nodiscard]] const fs::path& path() const { return root_.path(); }

private:
    ToviPlatform::Testing::TemporaryFolder root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every eight characters in a row of `key`.
std::vector<std::string> stretches(const std::string& key) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at + 8 <= key.size(); ++at) out.push_back(key.substr(at, 8));
    return out;
}

// Where `text` holds a stretch of one of `keys`: "" when nowhere.
std::string leak(const std::string& text, const std::vector<std::string>& keys) {
    for (const auto& key : keys)
        for (const auto& stretch : stretches(key))
            if (text.find(stretch) != std::string::npos) return stretch;
    return "";
}

class SecretsLeak : public SecretsOnBackend {
protected:
    void SetUp() override {
        ToviPlatform::setLogSinkForTesting([this](const ToviPlatform::LogRecord& record) {
            std::lock_guard guard(logMutex);
            logged += record.message + "\n";
        });
        SecretsOnBackend::SetUp();
    }
    void TearDown() override {
        SecretsOnBackend::TearDown();
        ToviPlatform::setLogSinkForTesting({});
    }

    TemporaryHome home;
    std::mutex logMutex;
    std::string logged;
};

TEST_P(SecretsLeak, NoFileOrLogLineHoldsAnyStretchOfAKey) {
    const std::vector<std::string> keys{"sk-proj-LeakCheckQ7w2Z9x4V1", "sk-ant-api03-LeakCheckR5t8Y3u6",
                                        "server-LeakCheckN4m7B2v9", "session-LeakCheckK3j6H9g2"};
    KeychainSecrets server = store().scoped("http://10.0.0.5:8443/v1");
    forget(server);
    ASSERT_EQ(saveEnteredKey(store(), "  " + keys[0] + "\r\n", ProviderKind::openAI), KeyEntry::saved);
    ASSERT_TRUE(store().setSecret(keys[1], ProviderKind::anthropic));
    ASSERT_TRUE(server.setSecret(keys[2], ProviderKind::local));
    ASSERT_TRUE(store().setSecret(keys[3], ProviderKind::local));
    EXPECT_EQ(store().secret(ProviderKind::openAI), keys[0]);
    EXPECT_EQ(server.secret(ProviderKind::local), keys[2]);
    // A save the keychain refuses is logged, without the key.
    if (sim) {
        sim->setKeychainLocked(true);
        EXPECT_EQ(saveEnteredKey(store(), keys[1] + "-changed", ProviderKind::anthropic), KeyEntry::failed);
        sim->setKeychainLocked(false);
    }
    ASSERT_TRUE(store().setSecret(keys[1] + "-replaced", ProviderKind::anthropic));

    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(leak(bytes, keys), "") << entry.path();
    }
    std::lock_guard guard(logMutex);
    EXPECT_EQ(leak(logged, keys), "") << logged;
    if (sim) {
        EXPECT_NE(logged.find("failed with status -25308"), std::string::npos) << logged;
    }
}

INSTANTIATE_SECRETS_ON_BOTH(SecretsLeak);

}  // namespace
}  // namespace ToviKit
