// The click router over the real decision client and a decision server on
// this machine: fast, slow and silent servers, all on virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <future>

#include "ToviAgent/Requests/ClickRouter.h"
#include "ToviModels/Backends/DecisionClient.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/Looks.h"
#include "ToviTesting/LoopbackServer.h"

using ToviAgent::ClickRoute;
using ToviAgent::ClickRouter;
using ToviTesting::element;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;

namespace {

// A mail window that mixes harmless labels with values that must not leave the machine: a
// password, a recipient, and the path and token in the URL. The ids 12 to 15 are the ones
// sendAnswer refers to as e12 to e15.
ToviCore::Observation screen() {
    ToviCore::Observation o;
    o.id = 1;
    o.app = ToviCore::AppInfo{"Mail", "com.apple.mail", 7};
    o.windowTitle = "Inbox";
    o.url = "https://mail.example.com/u/0/?token=abcdef";
    o.elements = {element({.id = 12, .role = "button", .label = "Send"}),
                  element({.id = 13, .role = "button", .label = "Discard"}),
                  element({.id = 14, .role = "textfield", .label = "Password", .value = "hunter2", .secure = true}),
                  element({.id = 15, .role = "textfield", .label = "To", .value = "sam@example.com"})};
    return o;
}

// The two raw strings join into one JSON reply. It picks "click" at 0.9 and element e12 at 0.95,
// the numbers the expected route carries.
constexpr const char* sendAnswer =
    R"({"answers":{"kind":{"choice":"click","probabilities":{"click":0.9,"other":0.1}},)"
    R"("target":{"choice":"e12","probabilities":{"e12":0.95,"e13":0.03,"e14":0.01,"e15":0.005,"none":0.005}}}})";

// Gives each test a hand-driven clock that starts at 50, so budgets and back-off pass only when a
// test advances it.
struct Loopback : ::testing::Test {
    ToviCore::ManualClock clock{50};
    // The router's race jobs run on threads the test joins before the clock
    // they sleep on goes away; a job the race gave up on ends once its
    // cancelled request returns.
    std::mutex jobsLock;
    std::vector<std::thread> jobs;
    // May be called from a thread other than the test's, hence the lock around the list.
    ToviCore::Waits::Spawn spawn = [this](std::function<void()> job) {
        std::lock_guard<std::mutex> guard(jobsLock);
        jobs.emplace_back(std::move(job));
    };

    // Runs after the test body's server and router are gone, but before the fixture's clock is
    // destroyed. The lock is held during the joins, so a job must not call spawn itself.
    void TearDown() override {
        std::lock_guard<std::mutex> guard(jobsLock);
        for (auto& job : jobs) job.join();
    }

    // Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot be used in a
    // function that returns a router. The client and the router share the one manual clock.
    ClickRouter router(const LoopbackServer& server, ToviAgent::ClickRouterSettings settings = {}) {
        EXPECT_TRUE(ClickRouter::acceptsServer(server.base()));
        auto client = std::make_shared<ToviModels::NemotronDecisionClient>(server.base(), "decider", std::nullopt,
                                                                           ToviModels::Timing{&clock, &clock});
        return ClickRouter(client, settings, clock, clock, spawn);
    }
};

TEST_F(Loopback, FastServerRoutesAndSeesNoPrivateValue) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, sendAnswer); });
    auto r = router(server);
    // Can be called directly: the server replies at once, so nothing has to advance the clock.
    auto report = r.report("click send", screen());
    EXPECT_EQ(report, (ClickRouter::Report{ClickRoute{12, "Send", 0.9, 0.95}, true}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& body = requests[0].body;
    // One sample for each kind of private data: the secure value, an ordinary field's value, the
    // URL's query and its path. The checks after the loop show that the request text and the
    // site's origin are still sent, so an empty body would not pass.
    for (const char* secret : {"hunter2", "sam@example.com", "token=abcdef", "/u/0"})
        EXPECT_EQ(body.find(secret), std::string::npos) << secret;
    EXPECT_NE(body.find("Request: click send"), std::string::npos);
    EXPECT_NE(body.find("https://mail.example.com"), std::string::npos);
}

TEST_F(Loopback, SlowServerInsideTheBudget) {
    std::promise<void> go;
    // A shared future can be copied along with the handler that captures it. The bounded wait
    // keeps the server thread from hanging if the test stops before releasing it.
    auto released = go.get_future().share();
    LoopbackServer server([released](const RecordedRequest&, LoopbackConnection& c) {
        released.wait_for(ToviTesting::kGuard);
        c.reply(200, sendAnswer);
    });
    auto r = router(server);
    auto done = ToviTesting::runAsync([&] { return r.report("click send", screen()); });
    // The budget's timer must be asleep before the clock moves; otherwise it would start from the
    // later time and the 0.6 seconds would not count against it.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.6);
    // Released only after the clock has moved, so the reply arrives 0.6 virtual seconds in, short
    // of the 0.7 at which the silent server's test ends.
    go.set_value();
    ASSERT_TRUE(ToviTesting::settles(done));
    EXPECT_TRUE(done.get().route);
    EXPECT_FALSE(r.backingOff());
}

TEST_F(Loopback, SilentServerEndsAtTheBudgetAndBacksOff) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.holdOpen(); });
    auto r = router(server);
    auto done = ToviTesting::runAsync([&] { return r.report("click send", screen()); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    // Moves the clock from 50 to 50.7, which is enough to end the wait although the server never
    // replies.
    clock.advance(0.7);
    ASSERT_TRUE(ToviTesting::settles(done));
    EXPECT_EQ(done.get(), (ClickRouter::Report{std::nullopt, true}));
    EXPECT_TRUE(r.backingOff());
    // The second field turns false: while backing off, the router returns at once without asking,
    // so no clock step is needed.
    EXPECT_EQ(r.report("click send", screen()), (ClickRouter::Report{std::nullopt, false}));
    // Shows that the back-off is over 20 seconds later, at 70.7; it does not pin down its exact
    // length.
    clock.advance(20);
    EXPECT_TRUE(r.shouldAsk("click send"));
}

// A reply that arrives but cannot be read counts as asked without a route. Unlike silence, it does
// not start the back-off.
TEST_F(Loopback, BadReplyGivesNoRouteWithoutBackOff) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, "not json"); });
    auto r = router(server);
    EXPECT_EQ(r.report("click send", screen()), (ClickRouter::Report{std::nullopt, true}));
    EXPECT_FALSE(r.backingOff());
}

// Does without the fixture, since no virtual time is involved. The host comes from a range
// reserved for documentation, so no real server is addressed.
TEST(DecisionServerPlace, PlainHttpToAnotherMachineIsRefusedBeforeSending) {
    ToviModels::NemotronDecisionClient client("http://192.0.2.1:9", "decider", std::nullopt);
    std::vector<ToviCore::DecisionQuestion> questions{
        {"kind", "Pick.", ToviCore::DecisionQuestion::Kind::choice({{"click", "a"}, {"other", "b"}})}};
    try {
        (void)client.decide("Request: click send", questions, std::chrono::milliseconds(700),
                            ToviCore::CancelToken::make());
        ADD_FAILURE() << "sent over plain http";
    } catch (const ToviCore::LLMError& e) {
        // The kind tells a refusal over the configuration apart from a failed connection, which
        // also would have thrown.
        EXPECT_EQ(e.kind, ToviCore::LLMError::Kind::notConfigured);
    }
}

}  // namespace
