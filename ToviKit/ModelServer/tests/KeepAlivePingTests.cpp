// The keep-alive against loopback servers: the request it sends, where the
// key goes, which answers count, silence bounded by its time-out; and the
// pinger, which never has two pings in flight and drops what comes back
// after it is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ToviKit/ModelServer/KeepAlivePing.h"
#include "ToviKit/ModelServer/tests/ScriptedServer.h"
#include "ToviKit/Secrets/tests/UnreadableSecrets.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/LoopbackServer.h"

namespace ToviKit {
namespace {

using ToviCore::ProviderKind;
using ToviPlatform::Json;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;
using namespace ModelServerTesting;

// A store that answers an empty key (the keychain never does; another store might).
struct EmptyKey : ToviCore::SecretStore {
    std::optional<std::string> secret(ProviderKind) const override { return std::string(); }
};

// The request log grows for as long as a test runs, so tests that ping in a loop note its size
// first and check the growth, not the total.
class KeepAliveServer : public ::testing::Test, protected ScriptedServer {
protected:
    std::string base() const { return server.base() + "/v1"; }
};

TEST_F(KeepAliveServer, OneTinyChatCompletion) {
    struct Case {
        const char* name;
        std::string model;
        std::string sent;
    };
    // An empty model falls back to a default name, while blanks around a name are sent as they
    // stand: only the base address is trimmed.
    const std::vector<Case> cases = {
        {"the settings' model", "llama-9", "llama-9"},
        {"no model", "", "qwen4-35b-a3b"},
        {"a model with blanks, untrimmed", " llama-9 ", " llama-9 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requests().size();
        EXPECT_TRUE(ModelKeepAlive(base(), c.model, nullptr).ping());
        const auto requests = server.requests();
        // Exactly one more request, so a ping that retried or sent a probe first would fail here.
        // It must be an ASSERT, because back() below needs an entry.
        ASSERT_EQ(requests.size(), before + 1);
        const RecordedRequest& r = requests.back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/v1/chat/completions");
        EXPECT_EQ(r.headers.at("content-type"), "application/json");
        // A braced list becomes a JSON object only when each element is a pair that starts with a
        // string. The two messages are objects themselves, so the list around them stays an array.
        const Json expected = {
            {"model", c.sent},
            {"messages", {{{"role", "system"}, {"content", "Reply with ok."}}, {{"role", "user"}, {"content", "ok"}}}},
            {"max_tokens", 1},
            {"reasoning_effort", "low"}};
        EXPECT_EQ(ToviPlatform::JsonCoding::parse(r.body), expected);
        // The parsed comparison above ignores white space; this one compares the bytes, so a body
        // with indentation or blanks after the colons fails.
        EXPECT_EQ(r.body, ToviPlatform::JsonCoding::encode(expected)) << "not compact";
    }
}

TEST_F(KeepAliveServer, TheKeyGoesOnlyIntoTheAuthorizationHeader) {
    struct Case {
        const char* name;
        std::shared_ptr<const ToviCore::SecretStore> secrets;
        std::optional<std::string> header;
    };
    const std::string key = "sk-live-0123456789abcdef";
    // Three ways of having no key must look alike on the wire. The empty key matters most: taken
    // as a key, it would send a bare "Bearer " header.
    const std::vector<Case> cases = {
        {"a stored key", keysWith(key), "Bearer " + key},
        {"no key stored", std::make_shared<MemorySecrets>(), std::nullopt},
        {"an empty key", std::make_shared<EmptyKey>(), std::nullopt},
        {"no store", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requests().size();
        // True in all four cases: lacking a key does not hold a ping back, it only leaves the
        // header out.
        EXPECT_TRUE(ModelKeepAlive(base(), "m", c.secrets).ping());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const RecordedRequest& r = requests.back();
        if (c.header) {
            // The count comes first because at() throws on a missing header, and a count of one
            // also rules out a second one.
            ASSERT_EQ(r.headers.count("authorization"), 1u);
            EXPECT_EQ(r.headers.at("authorization"), *c.header);
        } else {
            EXPECT_EQ(r.headers.count("authorization"), 0u);
        }
        EXPECT_EQ(r.target.find(key), std::string::npos);
        EXPECT_EQ(r.body.find(key), std::string::npos);
    }
}

TEST_F(KeepAliveServer, AKeyGoesOnlyOverHttpsOrToThisMachine) {
    struct Case {
        const char* name;
        std::string base;
        std::shared_ptr<const ToviCore::SecretStore> secrets;
        bool sent;
    };
    // The last two cases use the same address and differ only in the key. Since the keyless ping
    // gets through, the refusal before it comes from the key and not from an address that cannot
    // be reached.
    const std::vector<Case> cases = {
        {"a key to a loopback address", base(), keysWith("sk-1"), true},
        {"a key over plain http to another machine", server.networkBase() + "/v1", keysWith("sk-1"), false},
        {"no key to another machine", server.networkBase() + "/v1", std::make_shared<MemorySecrets>(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requests().size();
        EXPECT_EQ(ModelKeepAlive(c.base, "m", c.secrets).ping(), c.sent);
        // A false result could also mean a failed transfer, so the log must show that the refused
        // ping never reached the server.
        EXPECT_EQ(server.requests().size(), before + (c.sent ? 1 : 0));
    }
}

// As a request goes: a locked keychain sends no ping, none at all one
// without a key.
TEST_F(KeepAliveServer, AKeychainThatCannotBeReadPingsAsARequestGoes) {
    // Runs over every failure the enum lists, so a newly added one is tested too, and is expected
    // to send nothing until this test says otherwise.
    for (auto failure : ToviCore::allCases<ToviCore::SecretFailure>()) {
        SCOPED_TRACE(ToviCore::rawValue(failure));
        const bool sent = failure == ToviCore::SecretFailure::unavailable;
        const std::size_t before = server.requests().size();
        EXPECT_EQ(ModelKeepAlive(base(), "m", std::make_shared<Testing::UnreadableSecrets>(failure)).ping(), sent);
        ASSERT_EQ(server.requests().size(), before + (sent ? 1 : 0));
        if (sent) {
            EXPECT_FALSE(server.requests().back().headers.contains("authorization"));
        }
    }
}

TEST_F(KeepAliveServer, OnlyA200Counts) {
    struct Case {
        const char* name;
        Answer answer;
        bool ok;
    };
    // The status decides, and only 200 will do: 201 and 204 fail although they are successes in
    // HTTP. The body is not judged, so HTML with a byte that is not UTF-8 still counts.
    const std::vector<Case> cases = {
        {"200 with JSON", status(200, R"({"choices":[]})"), true},
        {"200 that is not JSON", status(200, "<html>\xff"), true},
        {"200 with no body", status(200), true},
        {"201", status(201), false},
        {"204", status(204), false},
        {"301", raw("HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n"), false},
        {"401", status(401), false},
        {"404", status(404), false},
        {"500", status(500), false},
        {"no HTTP at all", raw("hello\r\n"), false},
        {"closed without a word", raw(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answer);
        EXPECT_EQ(ModelKeepAlive(base(), "m", nullptr).ping(), c.ok);
    }
    // Here the connection itself fails, before any status could arrive; that has to come back as
    // false too, not as an exception.
    const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackServer::refusedPort()) + "/v1";
    EXPECT_FALSE(ModelKeepAlive(refused, "m", nullptr).ping());
}

TEST_F(KeepAliveServer, SilenceEndsAtTheTimeOut) {
    answer(silent());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ModelKeepAlive(base(), "m", nullptr, 0.2).ping());
    // The bound is loose enough for a slow machine yet below the default of 10 seconds, so passing
    // shows that the 0.2 given above was used.
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_EQ(ModelKeepAlive(base(), "m", nullptr).timeout, 10);
}

TEST_F(KeepAliveServer, ACancelEndsAPingAtOnce) {
    answer(silent());
    auto cancel = ToviCore::CancelToken::make();
    std::thread canceller([&] {
        // Cancels only once the request has arrived, so the cancel meets a transfer that is
        // waiting for its answer and not one that has yet to begin.
        if (server.waitForRequests(1)) cancel->cancel("test");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ModelKeepAlive(base(), "m", nullptr, 60).ping(cancel));
    // The ping may take 60 seconds, so ending within 30 is the work of the cancel and not of the
    // time-out.
    EXPECT_LT(secondsSince(start), 30.0);
    // The thread uses `cancel` and the server by reference and must end before they do. The checks
    // above are EXPECTs so that this line is always reached: destroying a thread that was not
    // joined ends the program.
    canceller.join();
}

TEST_F(KeepAliveServer, TheBaseAddressIsTrimmedAndAnUnusableOneSendsNothing) {
    EXPECT_TRUE(ModelKeepAlive(" \n" + base() + " \t\n", "m", nullptr).ping());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/v1/chat/completions");
    // In turn: empty, blank, no address at all, no scheme, a scheme other than http, no host, and
    // a blank inside the path. Trimming helps only at the ends, so the last one stays unusable.
    for (const char* bad :
         {"", "  \n", "not a url", "127.0.0.1:18000/v1", "ftp://127.0.0.1/v1", "http://", "http://127.0.0.1/a b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ModelKeepAlive(bad, "m", nullptr).ping());
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(KeepAliveEndpoint, ChatAndCompletionsAppendedToThePath) {
    struct Case {
        const char* base;
        std::optional<std::string> endpoint;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:18000/v1", "http://127.0.0.1:18000/v1/chat/completions"},
        {"http://127.0.0.1:18000/v1/", "http://127.0.0.1:18000/v1/chat/completions"},
        {"https://models.example.org", "https://models.example.org/chat/completions"},
        {"HTTPS://models.example.org/", "HTTPS://models.example.org/chat/completions"},
        {"http://h/v1?tier=fast", "http://h/v1/chat/completions?tier=fast"},
        {"http://h?x#y", "http://h/chat/completions?x#y"},
        {"http://[::1]:8080/v1", "http://[::1]:8080/v1/chat/completions"},
        {"  http://h/v1\n", "http://h/v1/chat/completions"},
        {"", std::nullopt},
        {"h/v1", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"http:///v1", std::nullopt},
        {"http://h/v1\r\nX: 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(ModelKeepAlive::endpoint(c.base), c.endpoint);
    }
}

TEST(KeepAliveNone, AnswersTrueAndSendsNothing) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, ""); });
    const NoKeepAlive none;
    const ServerKeepAlive& keepAlive = none;
    EXPECT_TRUE(keepAlive.ping());
    EXPECT_TRUE(server.requests().empty());
}

// A keep-alive whose ping waits until the test lets it answer, counting how
// many run at once.
class HeldPing : public ServerKeepAlive {
public:
    bool ping(const std::shared_ptr<ToviCore::CancelToken>& cancel) const override {
        // Registered before `lock_` is taken, and removed after it is let go, because the handler
        // takes the same lock; holding it across either call could deadlock with a handler that is
        // running.
        const auto key = cancel ? cancel->addHandler([this] {
            // Taking the lock before notifying closes a gap: without it, a cancel could fall
            // between the waiter's check of its condition and its sleep, and the wake-up would be
            // lost.
            std::lock_guard<std::mutex> guard(lock_);
            changed_.notify_all();
        })
                                : std::nullopt;
        std::unique_lock<std::mutex> guard(lock_);
        ++started_;
        // Counts this ping before comparing, so `most_` is the highest number that ever ran
        // together, and it stays at 1 if no two overlapped.
        most_ = std::max(most_, ++running_);
        changed_.notify_all();
        // Ends on a release, on a cancel, or at the guard time, so a test that goes wrong fails
        // instead of hanging.
        changed_.wait_for(guard, ToviTesting::kGuard,
                          [&] { return released_ > 0 || (cancel && cancel->isCancelled()); });
        // A cancel or the guard time without a release answers false. If a release is there as
        // well, its result counts.
        const bool ok = released_ > 0 && result_;
        // Each release lets one ping through. It is used up here, so the next ping waits for a
        // release of its own, and a release made before the ping starts is not lost.
        if (released_ > 0) --released_;
        --running_;
        guard.unlock();
        if (cancel) cancel->removeHandler(key);
        return ok;
    }
    void release(bool result) {
        std::lock_guard<std::mutex> guard(lock_);
        result_ = result;
        ++released_;
        changed_.notify_all();
    }
    // `n` is a total since the object was made, not the number running now: the third round of a
    // test waits for 3.
    bool waitStarted(int n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] { return started_ >= n; });
    }
    int most() const {
        std::lock_guard<std::mutex> guard(lock_);
        return most_;
    }

private:
    // The state is mutable because ping() is const in the interface and still has to count and
    // wait.
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable int running_ = 0;
    mutable int most_ = 0;
    mutable int started_ = 0;
    mutable int released_ = 0;
    bool result_ = true;
};

TEST(KeepAlivePinger, NeverTwoPingsInFlight) {
    auto main = std::make_shared<ToviPlatform::ManualMainExecutor>();
    auto held = std::make_shared<HeldPing>();
    KeepAlivePinger pinger(main);
    std::vector<bool> results;
    // Runs inside runUntilIdle(), on the test's own thread, so the vector needs no lock.
    const auto record = [&](bool ok) { results.push_back(ok); };

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(pinger.start(held, record));
        EXPECT_TRUE(pinger.pinging());
        ASSERT_TRUE(held->waitStarted(round));
        // The refused start also drops its callback: the results at the end hold three entries,
        // not one for every call of start().
        EXPECT_FALSE(pinger.start(held, record)) << "a second ping while one is in flight";
        held->release(round != 2);
        // Something queued on the main executor means the ping has answered. Nothing runs there
        // until runUntilIdle(), which lets the test look at the state in between.
        ASSERT_TRUE(ToviTesting::eventually([&] { return main->pendingCount() > 0; }));
        // Answered but not yet handed over on the main thread: still in flight.
        EXPECT_TRUE(pinger.pinging());
        EXPECT_FALSE(pinger.start(held, record));
        // The hand-over runs here: it calls `record` and makes the pinger free, so the next
        // round's start() is accepted.
        main->runUntilIdle();
        EXPECT_FALSE(pinger.pinging());
    }
    EXPECT_EQ(results, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(held->most(), 1);
}

TEST(KeepAlivePinger, GoingAwayCancelsThePingAndDropsItsResult) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.holdOpen(); });
    auto main = std::make_shared<ToviPlatform::ManualMainExecutor>();
    std::atomic<int> called{0};
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block ends the pinger's life while the server still holds the request open, so
        // its destructor meets a ping in flight.
        KeepAlivePinger pinger(main);
        auto keepAlive = std::make_shared<ModelKeepAlive>(server.base() + "/v1", "m", nullptr, 60);
        ASSERT_TRUE(pinger.start(keepAlive, [&](bool) { called.fetch_add(1); }));
        // Without this wait the pinger could be gone before the request was sent, and no open
        // transfer would be tested.
        ASSERT_TRUE(server.waitForRequests(1));
    }
    // The clock also covers the destructor. With a time-out of 60 seconds, staying under 30 shows
    // that going away cancels the ping and does not sit it out.
    EXPECT_LT(secondsSince(start), 30.0);
    // Gives anything still queued its chance to run; without this, a late result would stay unseen
    // and the check below would prove nothing.
    main->runUntilIdle();
    EXPECT_EQ(called.load(), 0);
}

// Gone at each phase of a ping: its result is never handed over.
TEST(KeepAlivePinger, GoneAtEveryPhaseHandsNothingOver) {
    enum class Phase { started, answered };
    // In `started` nothing releases the ping, so a cancel has to end it, whether or not it has
    // begun to wait. In `answered` the result is already queued on the main executor when the
    // pinger goes, and must be dropped there.
    for (Phase phase : {Phase::started, Phase::answered}) {
        SCOPED_TRACE(static_cast<int>(phase));
        auto main = std::make_shared<ToviPlatform::ManualMainExecutor>();
        auto held = std::make_shared<HeldPing>();
        int called = 0;
        {
            KeepAlivePinger pinger(main);
            ASSERT_TRUE(pinger.start(held, [&](bool) { ++called; }));
            if (phase == Phase::answered) {
                ASSERT_TRUE(held->waitStarted(1));
                held->release(true);
                ASSERT_TRUE(ToviTesting::eventually([&] { return main->pendingCount() > 0; }));
            }
        }
        // Runs after the pinger is destroyed, so in the answered phase the queued hand-over must
        // notice that its pinger is gone and leave `called` at 0.
        main->runUntilIdle();
        EXPECT_EQ(called, 0);
    }
}

TEST(KeepAlivePinger, AKeepAliveThatIsNoneFails) {
    auto main = std::make_shared<ToviPlatform::ManualMainExecutor>();
    KeepAlivePinger pinger(main);
    // An optional tells a callback that never ran (empty) from one that reported failure (false).
    std::optional<bool> result;
    // A null keep-alive is accepted like any other: start() answers true, and the failure arrives
    // later through the main executor, so callers have one path for all results.
    ASSERT_TRUE(pinger.start(nullptr, [&](bool ok) { result = ok; }));
    ASSERT_TRUE(ToviTesting::eventually([&] { return main->pendingCount() > 0; }));
    main->runUntilIdle();
    EXPECT_EQ(result, false);
}

}  // namespace
}  // namespace ToviKit
