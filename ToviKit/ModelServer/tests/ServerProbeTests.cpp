// The probe against loopback servers scripted per case: the statuses and
// what they mean, the account's key and where it may go, redirects never
// followed, silence bounded by the probe's own time-out or a cancel, and
// the tunnel end's model list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ToviKit/ModelServer/ServerProbe.h"
#include "ToviKit/ModelServer/tests/ScriptedServer.h"

namespace ToviKit {
namespace {

using ToviCore::ProviderKind;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;
using Result = ServerProbeResult;
using namespace ModelServerTesting;

const std::string token = "lft_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The scripted server, beside another host that a redirect points at.
class ProbeServers : public ::testing::Test, protected ScriptedServer {
protected:
    ProbeServers() : ScriptedServer(nullptr) {}

    std::string modelsURL() const { return server.base() + "/v1/models"; }
    std::string sharedBase() const { return server.base() + "/account/v1"; }

    // A probe for which this server's "/account/v1" is the account's model.
    HTTPServerProbe probe(std::shared_ptr<MemorySecrets> keys = std::make_shared<MemorySecrets>(),
                          HTTPServerProbe::ListsTunnelModel lists = TamarinTunnel::matches) {
        return HTTPServerProbe(
            {.sharedModelURL = sharedBase(), .accountKeys = std::move(keys), .tunnelModelsURL = modelsURL()},
            std::move(lists));
    }

    LoopbackServer elsewhere{[](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, "{}"); }};
};

struct StatusCase {
    const char* name;
    Answer answer;
    Result expected;
};

class ServerProbeAnswers : public ProbeServers {};

TEST_F(ServerProbeAnswers, EachAnswerMeansOneResult) {
    const std::vector<StatusCase> cases = {
        {"200", status(200, R"({"data":[]})"), Result::up},
        {"204", status(204), Result::up},
        {"299", status(299), Result::up},
        {"200 with a garbage body", status(200, std::string("\xff\x00{[", 4)), Result::up},
        {"301 to another host", redirectTo(elsewhere.base() + "/v1/models"), Result::down},
        {"302 to the same host", raw("HTTP/1.1 302 Found\r\nLocation: /v1/models\r\n\r\n"), Result::down},
        {"401", status(401), Result::refused},
        {"403", status(403, "no"), Result::refused},
        {"404", status(404), Result::down},
        {"429", status(429), Result::down},
        {"500", status(500), Result::down},
        {"a 1xx then 200", raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
         Result::up},
        {"no HTTP at all", raw("SSH-2.0-OpenSSH_9.2\r\n"), Result::down},
        {"a status line of garbage", raw("HTTP/1.1 abc\r\n\r\n"), Result::down},
        {"closed without a word", raw(""), Result::down},
        {"a 200 cut off inside its head", raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"), Result::down},
        {"a 200 cut off after its status line", raw("HTTP/1.1 200 OK\r\n"), Result::down},
        {"a 200 whose body is cut off", raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":"), Result::down},
        {"a whole 200 without a length", raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{}"), Result::up},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answer);
        EXPECT_EQ(probe().check(modelsURL(), 5), c.expected);
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << "a redirect was followed";
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/v1/models");
        EXPECT_EQ(r.headers.count("authorization"), 0u) << "an address not the account's got a key";
    }
}

TEST_F(ServerProbeAnswers, NothingListeningIsDown) {
    const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::refusedPort()) + "/v1/models";
    EXPECT_EQ(probe().check(url, 5), Result::down);
}

TEST_F(ServerProbeAnswers, AnAddressThatIsNoURLIsDown) {
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/models", "http://"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(probe().check(url, 1), Result::down);
    }
}

// A server that never answers: the probe's own time-out ends the wait, however it is given.
TEST_F(ServerProbeAnswers, SilenceEndsAtTheTimeOut) {
    answer(silent());
    for (double timeout :
         {0.2, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(timeout);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(probe().check(modelsURL(), timeout), Result::down);
        EXPECT_LT(secondsSince(start), 5.0);
    }
}

TEST_F(ServerProbeAnswers, ACancelEndsAWaitAtOnce) {
    answer(silent());
    auto cancel = ToviCore::CancelToken::make();
    const std::size_t before = server.requests().size();
    std::thread canceller([&] {
        if (server.waitForRequests(before + 1)) cancel->cancel("test");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probe().check(modelsURL(), 60, cancel), Result::down);
    EXPECT_LT(secondsSince(start), 30.0);
    canceller.join();
    // Cancelled before it begins: nothing is sent.
    const std::size_t sent = server.requests().size();
    EXPECT_EQ(probe().check(modelsURL(), 60, cancel), Result::down);
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(ServerProbeAnswers, ProbesRunSideBySide) {
    answer(status(204));
    std::atomic<int> up{0};
    std::vector<std::thread> threads;
    const HTTPServerProbe shared = probe();
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&] {
            if (shared.check(modelsURL(), 10) == Result::up) up.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(up.load(), 12);
}

// The account's model: the session token goes with its model list and nowhere else.
class ServerProbeAccountKey : public ProbeServers {};

TEST_F(ServerProbeAccountKey, NoTokenIsRefusedWithoutARequest) {
    answer(status(200));
    EXPECT_EQ(probe().check(sharedBase() + "/models", 5), Result::refused);
    EXPECT_EQ(probe(nullptr).check(sharedBase() + "/models", 5), Result::refused);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServerProbeAccountKey, TheTokenGoesOnlyOverHttpsOrToThisMachine) {
    answer(status(200));
    const std::string shared = server.networkBase() + "/account/v1";
    const HTTPServerProbe overTheNetwork(
        {.sharedModelURL = shared, .accountKeys = keysWith(token), .tunnelModelsURL = modelsURL()},
        TamarinTunnel::matches);
    EXPECT_EQ(overTheNetwork.check(shared + "/models", 5), Result::refused);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServerProbeAccountKey, TheTokenGoesOnlyToTheAccountsModelList) {
    struct Case {
        const char* name;
        std::string path;
        bool keyed;
    };
    const std::vector<Case> cases = {
        {"the account's model list", "/account/v1/models", true},
        {"a trailing slash", "/account/v1/models/", false},
        {"the base alone", "/account/v1", false},
        {"another server's list", "/v1/models", false},
    };
    answer(status(200));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requests().size();
        EXPECT_EQ(probe(keysWith(token)).check(server.base() + c.path, 5), Result::up);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& headers = requests.back().headers;
        if (c.keyed) {
            ASSERT_EQ(headers.count("authorization"), 1u);
            EXPECT_EQ(headers.at("authorization"), "Bearer " + token);
        } else {
            EXPECT_EQ(headers.count("authorization"), 0u);
        }
    }
}

TEST_F(ServerProbeAccountKey, TheTokenNeverFollowsARedirect) {
    answer(redirectTo(elsewhere.base() + "/account/v1/models"));
    EXPECT_EQ(probe(keysWith(token)).check(sharedBase() + "/models", 5), Result::down);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ServerProbeAccountKey, ARefusedTokenIsRefused) {
    for (int code : {401, 403}) {
        SCOPED_TRACE(code);
        answer(status(code));
        EXPECT_EQ(probe(keysWith(token)).check(sharedBase() + "/models", 5), Result::refused);
    }
}

TEST_F(ServerProbeAccountKey, AKeyWithALineBreakIsNeverSent) {
    // A stored key holding a line break would start a header of its own.
    auto keys = std::make_shared<MemorySecrets>();
    keys->setSecret("abc\r\nX-Injected: 1", ProviderKind::local);
    answer(status(200));
    EXPECT_EQ(probe(keys).check(sharedBase() + "/models", 5), Result::down);
    for (const auto& r : server.requests()) EXPECT_EQ(r.headers.count("x-injected"), 0u);
}

TEST(ServerProbeDefaults, TheAccountsModelIsReadFromTheSessionStore) {
    const HTTPServerProbe probe;
    EXPECT_EQ(probe.options().sharedModelURL, KeychainSecrets::sharedModelURL());
    EXPECT_EQ(probe.options().tunnelModelsURL, "http://127.0.0.1:18815/v1/models");
    const auto* keys = dynamic_cast<const KeychainSecrets*>(probe.options().accountKeys.get());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->service, KeychainSecrets::appService);
    EXPECT_EQ(keys->localAccount, KeychainSecrets::sessionAccount);
}

TEST(ServerProbeDefaults, TheSilentProbeSendsNothing) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, ""); });
    const SilentServerProbe silentProbe;
    const ServerProbing& probe = silentProbe;
    EXPECT_EQ(probe.check(server.base() + "/v1/models", 5), Result::down);
    EXPECT_FALSE(probe.servesTamarin(5));
    EXPECT_TRUE(server.requests().empty());
}

// The tunnel's end: a 2xx model list, read by the tunnel's own decision.
class ServerProbeTunnel : public ProbeServers {
protected:
    HTTPServerProbe listening() {
        return probe(keysWith(token), [this](std::string_view body) {
            std::lock_guard<std::mutex> guard(seenLock);
            seen.emplace_back(body);
            return body.find("opal-tamarin-1.5-30b") != std::string_view::npos;
        });
    }
    std::mutex seenLock;
    std::vector<std::string> seen;
};

TEST_F(ServerProbeTunnel, OnlyA2xxListIsRead) {
    const std::string listed = R"({"data":[{"id":"opal-tamarin-1.5-30b","object":"model"}]})";
    const std::string others = R"({"data":[{"id":"qwen4-35b-a3b"}]})";
    const std::string garbage = "\x01\x02not json";
    struct Case {
        const char* name;
        Answer answer;
        bool serves;
        std::optional<std::string> read;  // the body the decision was given
    };
    const std::vector<Case> cases = {
        {"a list naming the model", status(200, listed), true, listed},
        {"a list of other models", status(200, others), false, others},
        {"garbage", status(200, garbage), false, garbage},
        {"204 with no body", status(204), false, std::nullopt},
        {"the list with 404", status(404, listed), false, std::nullopt},
        {"the list with 401", status(401, listed), false, std::nullopt},
        {"the list with 500", status(500, listed), false, std::nullopt},
        {"a redirect", redirectTo(elsewhere.base() + "/v1/models"), false, std::nullopt},
        {"a list too long to read", status(200, listed + std::string(HTTPServerProbe::bodyLimit, ' ')), false,
         std::nullopt},
        {"cut off inside the body", raw("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + listed), false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        answer(c.answer);
        EXPECT_EQ(listening().servesTamarin(5), c.serves);
        if (c.read) {
            EXPECT_EQ(seen, std::vector<std::string>{*c.read});
        } else {
            EXPECT_TRUE(seen.empty());
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty());
    for (const auto& r : server.requests()) EXPECT_EQ(r.headers.count("authorization"), 0u);
}

TEST_F(ServerProbeTunnel, NothingThereIsFalseWithinTheTimeOut) {
    const HTTPServerProbe refused(
        {.tunnelModelsURL = "http://127.0.0.1:" + std::to_string(LoopbackServer::refusedPort()) + "/v1/models"},
        [](std::string_view) { return true; });
    EXPECT_FALSE(refused.servesTamarin(5));

    answer(silent());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(listening().servesTamarin(0.2));
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ServerProbeTunnel, ByDefaultTheTunnelsOwnDecisionReadsTheList) {
    answer(status(200, R"({"data":[{"id":"opal-tamarin-1.5-30b"}]})"));
    EXPECT_TRUE(probe().servesTamarin(5));
    answer(status(200, R"({"data":[{"id":"qwen4-35b-a3b"}]})"));
    EXPECT_FALSE(probe().servesTamarin(5));
}

}  // namespace
}  // namespace ToviKit
