// A keychain that cannot be read, as the running system builds its model:
// it matters only where the key is needed, or where the server refuses a
// request that went without it; a server that needs no key is asked as if
// there were no keychain at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Backends/BackendWrappers.h"
#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Live/LiveBackend.h"
#include "ToviPlatform/Linux/LinuxKeychain.h"
#include "ToviPlatform/Linux/tests/EmptySecretService.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/HttpsLoopbackServer.h"
#include "ToviTesting/LoopbackServer.h"
#include "ToviTesting/ManualClock.h"

namespace ToviKit {
namespace {

using ToviCore::LLMError;
using ToviCore::ProviderKind;
using ToviCore::SecretFailure;

// A server of the person's own that refuses a request without a key (401)
// and answers one with it.
struct OwnServer {
    ToviTesting::LoopbackServer server{
        [](const ToviTesting::RecordedRequest& request, ToviTesting::LoopbackConnection& connection) {
            if (request.headers.contains("authorization"))
                connection.reply(500, R"({"error":{"message":"keyed, and broken"}})");
            else
                connection.reply(401, R"({"error":{"message":"invalid key"}})");
        }};
    ToviSettings settings() const {
        ToviSettings s;
        s.baseURL = server.base() + "/v1";
        s.model = "m";
        return s;
    }
};

ToviSettings liveAtLoopback() {
    ToviSettings s;
    s.liveModel = "omni";
    s.liveURL = "ws://127.0.0.1:8091/v1/duplex";
    return s;
}

// A live model at the host of baseURL over wss: it is lent that server's key.
ToviSettings lentLive(const std::string& httpsBase) {
    ToviSettings s;
    s.liveModel = "omni";
    s.baseURL = httpsBase + "/v1";
    s.liveURL = "wss" + httpsBase.substr(std::string_view("https").size()) + "/v1/duplex";
    return s;
}

ToviSettings geminiLive() {
    ToviSettings s;
    s.liveModel = "gemini";
    s.liveHostedOK = true;
    s.liveHostedFor = "generativelanguage.googleapis.com";
    return s;
}

ToviSettings hosted() {
    ToviSettings s;
    s.provider = ToviUI::UIProvider::openAI;
    return s;
}

// The model the settings give, as the running system builds it: the
// keychain kept for the model's address.
std::shared_ptr<ToviCore::ModelBackend> built(const ToviSettings& settings) {
    const std::shared_ptr<const ToviCore::SecretStore> keychain =
        std::make_shared<KeychainSecrets>(std::string(KeychainSecrets::appService));
    return BackendFactory::make(settings, keysFor(keychain, settings.baseURL), nullptr);
}

// The error of the first session and its first turn; none when both went.
std::optional<LLMError> firstTurn(const std::shared_ptr<ToviCore::ModelBackend>& backend) {
    try {
        auto session = backend->makeSession({}, nullptr);
        (void)session->turn({ToviCore::LLMPart::text("hello")}, nullptr, nullptr, nullptr);
    } catch (const LLMError& error) {
        return error;
    }
    return std::nullopt;
}

bool isLive(const std::shared_ptr<ToviCore::ModelBackend>& backend) {
    auto lazy = std::dynamic_pointer_cast<LazyBackend>(backend);
    return lazy && std::dynamic_pointer_cast<ToviModels::LiveBackend>(lazy->resolved());
}

enum class Expect { asksAndSaysTheKeychain, refusesAtOnce, runsLive };

struct KeychainCase {
    const char* name;
    SecretFailure failure;
    std::function<ToviSettings(const OwnServer&)> settings;
    Expect expect;
};

class UnreadableKeychain : public ::testing::TestWithParam<KeychainCase> {};

// On the simulated keychain, with the server's key stored before the
// keychain went (its daemon ended, or it was locked).
TEST_P(UnreadableKeychain, MattersOnlyWhereTheKeyIsNeededOrRefused) {
    const auto& c = GetParam();
    ToviTesting::ManualClock clock;
    ToviSim::SimDesktop sim(clock, ToviSim::Scene());
    const ToviPlatform::ScopedDesktop installed(sim.desktop());
    OwnServer own;
    const ToviSettings settings = c.settings(own);
    KeychainSecrets keychain{std::string(KeychainSecrets::appService)};
    ASSERT_TRUE(keychain.scoped(settings.baseURL).setSecret("server-key", ProviderKind::local));
    ASSERT_TRUE(keychain.setSecret("hosted-key", ProviderKind::openAI));
    ASSERT_TRUE(keychain.setSecret("gemini-key", ProviderKind::gemini));
    if (c.failure == SecretFailure::locked)
        sim.setKeychainLocked(true);
    else
        sim.setKeychainAbsent(true);

    const auto backend = built(settings);
    const std::string sentence = ToviCore::unreadableKeySentence(c.failure);
    switch (c.expect) {
        case Expect::asksAndSaysTheKeychain: {
            const auto error = firstTurn(backend);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message, sentence);
            ASSERT_FALSE(own.server.requests().empty()) << "the server is asked";
            for (const auto& request : own.server.requests()) EXPECT_FALSE(request.headers.contains("authorization"));
            break;
        }
        case Expect::refusesAtOnce: {
            const auto error = firstTurn(backend);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, LLMError::Kind::notConfigured);
            EXPECT_EQ(error->message, sentence);
            EXPECT_TRUE(own.server.requests().empty()) << "nothing is sent";
            break;
        }
        case Expect::runsLive:
            EXPECT_TRUE(isLive(backend)) << "a live model that is sent no key needs no keychain";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, UnreadableKeychain,
    ::testing::Values(KeychainCase{"AnOwnServerWithoutASecretService", SecretFailure::unavailable,
                                   [](const OwnServer& own) { return own.settings(); }, Expect::asksAndSaysTheKeychain},
                      KeychainCase{"AnOwnServerWithTheKeychainLocked", SecretFailure::locked,
                                   [](const OwnServer& own) { return own.settings(); }, Expect::refusesAtOnce},
                      KeychainCase{"AHostedProviderWithoutASecretService", SecretFailure::unavailable,
                                   [](const OwnServer&) { return hosted(); }, Expect::refusesAtOnce},
                      KeychainCase{"AHostedProviderWithTheKeychainLocked", SecretFailure::locked,
                                   [](const OwnServer&) { return hosted(); }, Expect::refusesAtOnce},
                      KeychainCase{"ALoopbackLiveModelWithoutASecretService", SecretFailure::unavailable,
                                   [](const OwnServer&) { return liveAtLoopback(); }, Expect::runsLive},
                      KeychainCase{"ALoopbackLiveModelWithTheKeychainLocked", SecretFailure::locked,
                                   [](const OwnServer&) { return liveAtLoopback(); }, Expect::runsLive},
                      KeychainCase{"ALiveServerLentTheKeyWithTheKeychainLocked", SecretFailure::locked,
                                   [](const OwnServer&) { return lentLive("https://127.0.0.1:9"); },
                                   Expect::refusesAtOnce},
                      KeychainCase{"GeminiLiveWithoutASecretService", SecretFailure::unavailable,
                                   [](const OwnServer&) { return geminiLive(); }, Expect::refusesAtOnce},
                      KeychainCase{"GeminiLiveWithTheKeychainLocked", SecretFailure::locked,
                                   [](const OwnServer&) { return geminiLive(); }, Expect::refusesAtOnce}),
    [](const auto& info) { return std::string(info.param.name); });

// The same on this host's own keychain in a process whose session bus is
// nowhere (no Secret Service at all): 0 when every choice holds to the rule.
int withoutASecretService() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lanternfly-test-bus", 1);
    ::unsetenv("DISPLAY");
    const ToviPlatform::ScopedDesktop linux(std::make_shared<const ToviPlatform::Desktop>(
        ToviPlatform::Desktop{.backendName = "linux", .keychainFacility = ToviPlatform::Linux::makeKeychain()}));
    const std::string sentence = ToviCore::unreadableKeySentence(SecretFailure::unavailable);
    OwnServer own;
    const auto asked = firstTurn(built(own.settings()));
    if (!asked || asked->message != sentence || own.server.requests().empty()) return 1;
    if (!isLive(built(liveAtLoopback()))) return 2;
    const auto hostedError = firstTurn(built(hosted()));
    if (!hostedError || hostedError->message != sentence) return 3;
    return 0;
}

TEST(UnreadableKeychainHere, WithoutASecretServiceTheSameRuleHolds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(withoutASecretService()), ::testing::ExitedWithCode(0), "");
}

// The same on a Secret Service restarted empty (it answers, with no default
// collection): the read says the keychain cannot be used and why, as a save
// does, and the own server's refusal of the keyless request says that too;
// no sentence tells a key as refused, since none was sent.
int withAnEmptySecretService() {
    ToviPlatform::Testing::TemporaryFolder scratch("lanternfly-empty-keyring");
    std::string why;
    auto service = ToviPlatform::Linux::Testing::EmptySecretService::start(scratch.path(), &why);
    if (!service) return std::fprintf(stderr, "%s\n", why.c_str()), 10;
    const ToviPlatform::ScopedDesktop linux(std::make_shared<const ToviPlatform::Desktop>(
        ToviPlatform::Desktop{.backendName = "linux", .keychainFacility = ToviPlatform::Linux::makeKeychain()}));
    const std::string sentence =
        ToviCore::unreadableKeySentence(SecretFailure::unavailable, "the Secret Service has no default collection");
    OwnServer own;
    const auto asked = firstTurn(built(own.settings()));
    if (!asked) return std::fprintf(stderr, "no error\n"), 1;
    if (asked->message != sentence) return std::fprintf(stderr, "read: %s\n", asked->message.c_str()), 2;
    for (const auto& request : own.server.requests())
        if (request.headers.contains("authorization")) return std::fprintf(stderr, "a key was sent\n"), 3;
    if (own.server.requests().empty()) return std::fprintf(stderr, "the server was not asked\n"), 4;
    return 0;
}

TEST(UnreadableKeychainHere, ASecretServiceWithNoDefaultCollectionSaysSo) {
    for (const char* program : {"/usr/bin/dbus-daemon", "/usr/bin/gnome-keyring-daemon"})
        if (!std::filesystem::exists(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(withAnEmptySecretService()), ::testing::ExitedWithCode(0), "");
}

// A live server lent the key that refuses the upgrade, while the keychain
// cannot be reached: the request went without the key, and the refusal
// says the keychain could not be read.
struct RefusedUpgrade {
    const char* name;
    int status;
    bool simulated;  // the simulated keychain's daemon ended, else no Secret Service at all
};

// 0 when the case holds; what went wrong on stderr otherwise. Run in a
// child of its own: the environment it sets stays there.
int refusedUpgradeWithoutAKeychain(const RefusedUpgrade& c) {
    if (!c.simulated) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lanternfly-test-bus", 1);
        ::unsetenv("DISPLAY");
    }
    ToviTesting::HttpsLoopbackServer live(
        [status = c.status](const ToviTesting::RecordedRequest&, ToviTesting::LoopbackConnection& connection) {
            connection.reply(status, R"({"error":"no"})");
        });
    const ToviSettings settings = lentLive(live.base());
    ToviTesting::ManualClock clock;
    std::optional<ToviSim::SimDesktop> sim;
    std::optional<ToviPlatform::ScopedDesktop> installed;
    if (c.simulated) {
        sim.emplace(clock, ToviSim::Scene());
        installed.emplace(sim->desktop());
        KeychainSecrets keychain{std::string(KeychainSecrets::appService)};
        if (!keychain.scoped(settings.baseURL).setSecret("server-key", ProviderKind::local))
            return std::fprintf(stderr, "the key could not be stored\n"), 10;
        sim->setKeychainAbsent(true);
    } else {
        installed.emplace(std::make_shared<const ToviPlatform::Desktop>(
            ToviPlatform::Desktop{.backendName = "linux", .keychainFacility = ToviPlatform::Linux::makeKeychain()}));
    }
    // The system's trust store, as the running system reads it, holds the
    // test authority.
    const auto trusted =
        std::filesystem::temp_directory_path() / ("lanternfly-test-authority-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(trusted) << live.authorityPEM();
    ::setenv("SSL_CERT_FILE", trusted.c_str(), 1);
    ::unsetenv("SSL_CERT_DIR");
    const auto error = firstTurn(built(settings));
    std::filesystem::remove(trusted);
    const auto requests = live.requests();
    if (requests.empty()) return std::fprintf(stderr, "the server was not asked\n"), 1;
    for (const auto& request : requests)
        if (request.headers.contains("authorization")) return std::fprintf(stderr, "a key was sent\n"), 2;
    if (!error) return std::fprintf(stderr, "no error\n"), 3;
    if (error->kind != LLMError::Kind::unauthorized ||
        error->message != ToviCore::unreadableKeySentence(SecretFailure::unavailable))
        return std::fprintf(stderr, "read: %s\n", error->message.c_str()), 4;
    return 0;
}

class UnreadableKeychainAtALiveServer : public ::testing::TestWithParam<RefusedUpgrade> {};

TEST_P(UnreadableKeychainAtALiveServer, ARefusedUpgradeSaysTheKeychainCouldNotBeRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(refusedUpgradeWithoutAKeychain(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Refusals, UnreadableKeychainAtALiveServer,
                         ::testing::Values(RefusedUpgrade{"Status401TheDaemonEnded", 401, true},
                                           RefusedUpgrade{"Status403TheDaemonEnded", 403, true},
                                           RefusedUpgrade{"Status401NoSecretService", 401, false},
                                           RefusedUpgrade{"Status403NoSecretService", 403, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ToviKit
