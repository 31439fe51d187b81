/*
 * Drives the click router with a scripted decision client and a manual clock, so time budgets and
 * back-off are checked to the millisecond without real delays. Fixture tests call report on a
 * made-up screen; the client records what it was sent, then answers, throws or holds. Held calls
 * run asynchronously, and the tests wait until the client has been entered before they move the
 * clock, release or cancel. The rules tests call the probability, decision, candidate, question
 * and address checks directly.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ToviAgent/Requests/ClickRouter.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviCore::DecisionAnswer;
using ToviCore::LLMError;
using ToviCore::UIElementInfo;
using ToviTesting::element;

namespace {

// A look at the inbox of Mail in the browser.
ToviCore::Observation inbox(std::vector<UIElementInfo> elements) {
    // The title carries an email address and the URL a path, query and fragment, so the check on
    // the sent state can show that none of them get through.
    return ToviTesting::look({.app = ToviCore::AppInfo{"Mail", "com.apple.mail", 7},
                              .windowTitle = "Inbox \u2014 sam@example.com",
                              .url = "https://mail.example.com/u/0/?token=abc123#inbox",
                              .elements = std::move(elements)});
}

DecisionAnswer answer(std::string choice, std::map<std::string, double> probabilities) {
    return DecisionAnswer{std::move(choice), std::move(probabilities), std::nullopt, std::nullopt};
}

// A decision client that answers from a script, fails, or waits until released or cancelled.
class ScriptedClient : public ToviCore::DecisionClient {
public:
    std::string label() const override { return "scripted"; }
    // With hold set, the call blocks until release or cancellation. A release falls through to the
    // scripted error or answers, while a cancellation throws.
    Answers decide(const std::string& state, const std::vector<ToviCore::DecisionQuestion>& questions,
                   std::chrono::duration<double> timeout,
                   const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        {
            // This scope ends before the hold branch, which locks the same non-recursive mutex
            // again.
            std::lock_guard<std::mutex> guard(lock);
            calls += 1;
            lastState = state;
            lastQuestions = questions;
            lastTimeout = timeout;
        }
        if (hold) {
            // Registered before entered counts down, so a test that cancels after waiting on
            // entered finds the handler in place. Taking the lock keeps the notification from
            // slipping between the waiter's check and its sleep.
            auto key = cancel->addHandler([this] {
                std::lock_guard<std::mutex> g(lock);
                changed.notify_all();
            });
            entered.countDown();
            std::unique_lock<std::mutex> guard(lock);
            // The time limit keeps a lost wake-up from hanging the test run; on expiry the call
            // carries on as if released.
            changed.wait_for(guard, ToviTesting::kGuard, [&] { return released || cancel->isCancelled(); });
            // The handler needs this mutex too, so it is let go first: removing the handler while
            // holding it could deadlock if removal waits for a running handler.
            guard.unlock();
            cancel->removeHandler(key);
            // Tested after the wait whatever ended it, so cancellation wins over a release that
            // came at the same time.
            if (cancel->isCancelled()) {
                sawCancel.countDown();
                throw LLMError(LLMError::Kind::cancelled, "cancelled");
            }
        }
        // A scripted error takes precedence over answers, so a test can set it without clearing
        // them.
        if (error) throw *error;
        return answers;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        // Changed under the lock that the waiter's check holds, so the waiter either sees the flag
        // or gets the notification.
        released = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    Answers answers;
    std::optional<LLMError> error;
    // Tests set this, the answers and the error before the call starts, since decide reads them
    // without the lock.
    bool hold = false;
    bool released = false;
    ToviTesting::Latch sawCancel{1};
    ToviTesting::Latch entered{1};
    int calls = 0;
    std::string lastState;
    std::vector<ToviCore::DecisionQuestion> lastQuestions;
    std::chrono::duration<double> lastTimeout{0};
};

struct ClickRouterFixture : ::testing::Test {
    ToviCore::ManualClock clock{100};
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    ClickRouterSettings settings;
    // Save is the control to be routed to; the secure field and the address in the Email value are
    // there for the masking checks.
    ToviCore::Observation screen =
        inbox({element({.id = 12, .role = "button", .label = "Save"}),
               element({.id = 13, .role = "button", .label = "Cancel"}),
               element({.id = 14, .role = "textfield", .label = "Password", .value = "hunter2", .secure = true}),
               element({.id = 15, .role = "textfield", .label = "Email", .value = "sam@example.com"})});

    ClickRouter make() { return ClickRouter(client, settings, clock, clock); }
    // The kind probabilities sum to one, 0.9 for click and 0.1 for other by default, while the
    // target lists only its chosen label.
    void answerSave(double kind = 0.9, double target = 0.9) {
        client->answers = {{"kind", answer("click", {{"click", kind}, {"other", 1 - kind}})},
                           {"target", answer("e12", {{"e12", target}})}};
    }
};

TEST_F(ClickRouterFixture, RoutesOneClickWithoutAWaitOnTime) {
    answerSave();
    auto router = make();
    EXPECT_TRUE(router.shouldAsk("click save"));
    auto report = router.report("click save", screen);
    ASSERT_TRUE(report.route);
    EXPECT_TRUE(report.asked);
    EXPECT_EQ(*report.route, (ClickRoute{12, "Save", 0.9, 0.9}));
    // The client is handed the same 0.7 second budget that the silent server test steps through on
    // the clock.
    EXPECT_EQ(client->lastTimeout, std::chrono::milliseconds(700));
    // What leaves the machine: the request, the app line without the page's
    // path or the title's address, the options with secure and private values masked.
    EXPECT_EQ(client->lastState,
              "Request: click save\nApp: Mail \u2014 \"Inbox \u2014 \u2022\u2022\u2022\u2022\"   url: "
              "https://mail.example.com");
    const auto& target = *client->lastQuestions.at(1).kind.asChoice();
    // Four elements plus the closing "none" option make five.
    ASSERT_EQ(target.options.size(), 5u);
    EXPECT_EQ(target.options[0].label, "e12");
    EXPECT_EQ(target.options[0].description, "button \"Save\"");
    // A secure field has its label masked as well as its value; the Email field below keeps its
    // label and loses only the value.
    EXPECT_EQ(target.options[2].description, "textfield \"\u2022\u2022\u2022\u2022\" =\u2022\u2022\u2022\u2022 secure");
    EXPECT_EQ(target.options[3].description, "textfield \"Email\" =\"\u2022\u2022\u2022\u2022\"");
    EXPECT_EQ(target.options[4].label, "none");
}

// The second Report field says whether the client was asked, so false here means the router
// settled the matter by itself.
TEST_F(ClickRouterFixture, DecidesWithoutAskingWhenNothingCanBeRouted) {
    answerSave();
    auto router = make();
    for (const char* request :
         {"open safari", "click it",
          "click save one two three four five six seven eight nine ten eleven twelve thirteen fourteen"}) {
        EXPECT_EQ(router.report(request, screen), (ClickRouter::Report{std::nullopt, false})) << request;
    }
    auto truncated = screen;
    // A cut-off element list is enough to stop the question, even though Save is still on it.
    truncated.elementsTruncated = true;
    EXPECT_EQ(router.report("click save", truncated), (ClickRouter::Report{std::nullopt, false}));
    // Four elements exceed a limit of three, and make() builds a new router that gets the changed
    // setting.
    settings.maxCandidates = 3;
    EXPECT_EQ(make().report("click save", screen), (ClickRouter::Report{std::nullopt, false}));
    // Counted over all the cases above, this confirms from the client's side that no call was
    // made.
    EXPECT_EQ(client->calls, 0);
}

TEST_F(ClickRouterFixture, SilentServerCostsOneBudgetThenBacksOff) {
    client->hold = true;
    auto router = make();
    auto done = ToviTesting::runAsync([&] { return router.report("click save", screen); });
    // The clock may only move once the router is sleeping on it. An earlier advance would be spent
    // before the wait began, and the budget would then end later than expected.
    ASSERT_TRUE(clock.waitForSleepers(1));
    ASSERT_TRUE(client->entered.wait());
    // At 0.699 seconds the report must still be pending; the next 0.001 reaches the 0.7 second
    // budget exactly.
    clock.advance(0.699);
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advance(0.001);
    ASSERT_TRUE(ToviTesting::settles(done));
    // Asked but without a route, which differs from the back-off result below, where the client is
    // not asked at all.
    EXPECT_EQ(done.get(), (ClickRouter::Report{std::nullopt, true}));
    // The decision call is told to stop.
    EXPECT_TRUE(client->sawCancel.wait());

    EXPECT_TRUE(router.backingOff());
    EXPECT_FALSE(router.shouldAsk("click save"));
    EXPECT_EQ(router.report("click save", screen), (ClickRouter::Report{std::nullopt, false}));
    // Back-off lasts 20 seconds: it still holds at 19.999 and is over once the last 0.001 is
    // added.
    clock.advance(19.999);
    EXPECT_TRUE(router.backingOff());
    clock.advance(0.001);
    EXPECT_FALSE(router.backingOff());
    EXPECT_TRUE(router.shouldAsk("click save"));
}

TEST_F(ClickRouterFixture, SlowAnswerInsideTheBudgetIsUsed) {
    client->hold = true;
    answerSave();
    auto router = make();
    auto done = ToviTesting::runAsync([&] { return router.report("click save", screen); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    ASSERT_TRUE(client->entered.wait());
    // Half a second is inside the 0.7 second budget, so the released answer still counts and no
    // back-off starts.
    clock.advance(0.5);
    client->release();
    ASSERT_TRUE(ToviTesting::settles(done));
    EXPECT_TRUE(done.get().route);
    EXPECT_FALSE(router.backingOff());
}

// Both failures go through one router, so the bad reply has to come first: after the network error
// it would already be backing off.
TEST_F(ClickRouterFixture, FailuresBackOffOnlyForTheNetwork) {
    auto router = make();
    client->error = LLMError(LLMError::Kind::badReply, "bad");
    EXPECT_EQ(router.report("click save", screen), (ClickRouter::Report{std::nullopt, true}));
    EXPECT_FALSE(router.backingOff());
    client->error = LLMError(LLMError::Kind::network, "down");
    EXPECT_EQ(router.report("click save", screen), (ClickRouter::Report{std::nullopt, true}));
    EXPECT_TRUE(router.backingOff());
}

// The clock never moves here, so only the token can end the wait. The report still says asked, and
// a cancellation by the caller does not start a back-off.
TEST_F(ClickRouterFixture, CallerCancellationEndsTheWait) {
    client->hold = true;
    auto router = make();
    auto token = ToviCore::CancelToken::make();
    // The token goes in as a raw pointer, so the shared owner has to stay in scope until the
    // report is done.
    auto done = ToviTesting::runAsync([&] { return router.report("click save", screen, token.get()); });
    ASSERT_TRUE(client->entered.wait());
    token->cancel("the person spoke");
    ASSERT_TRUE(ToviTesting::settles(done));
    EXPECT_EQ(done.get(), (ClickRouter::Report{std::nullopt, true}));
    EXPECT_FALSE(router.backingOff());
    EXPECT_TRUE(client->sawCancel.wait());
}

TEST(ClickRouterRules, ProbabilityChecks) {
    std::vector<std::string> labels{"a", "b"};
    // A lone probability for the chosen label is accepted although it does not sum to one.
    EXPECT_EQ(ClickRouter::probability(answer("a", {{"a", 0.5}}), labels), 0.5);
    EXPECT_EQ(ClickRouter::probability(answer("a", {{"a", 0.7}, {"b", 0.3}}), labels), 0.7);
    // 0.7 + 0.36 = 1.06 is too far above one; the next case, 0.9 with both labels given, is too
    // far below.
    EXPECT_EQ(ClickRouter::probability(answer("a", {{"a", 0.7}, {"b", 0.36}}), labels), std::nullopt);
    EXPECT_EQ(ClickRouter::probability(answer("a", {{"a", 0.5}, {"b", 0.4}}), labels), std::nullopt);
    // The sum is right, but the chosen label is not the most probable one.
    EXPECT_EQ(ClickRouter::probability(answer("a", {{"a", 0.4}, {"b", 0.6}}), labels), std::nullopt);
    EXPECT_EQ(ClickRouter::probability(answer("a", {{"a", 0.8}, {"c", 0.26}}), labels), std::nullopt);
    // NaN compares false with everything, so it needs a check that does not let it through as in
    // range.
    EXPECT_EQ(ClickRouter::probability(answer("a", {{"a", std::nan("")}}), labels), std::nullopt);
    EXPECT_EQ(ClickRouter::probability(answer("a", {{"a", 1.2}}), labels), std::nullopt);
    EXPECT_EQ(ClickRouter::probability(answer("a", {}), labels), std::nullopt);
}

TEST(ClickRouterRules, DecisionNeedsThresholdsAndGrounding) {
    ClickRouterSettings settings;
    auto request = *ClickGrammar::request("click save");
    std::vector<UIElementInfo> elements{element({.id = 1, .role = "button", .label = "Save"}),
                                        element({.id = 2, .role = "button", .label = "Save As"}),
                                        element({.id = 3, .role = "button", .label = "Save", .enabled = false})};
    // The questions and keys made here go back into decide, which reads the answers against them.
    auto asked = ClickRouter::ask("click save", inbox(elements), elements, false);
    auto route = [&](std::string target, double pt, double pk = 0.9) {
        ClickRouter::Answers answers{{"kind", answer("click", {{"click", pk}, {"other", 1 - pk}})},
                                     {"target", answer(target, {{target, pt}})}};
        return ClickRouter::decide(answers, asked.questions, asked.keys, request, elements, settings);
    };
    // The target threshold is inclusive: 0.8 routes and 0.79 does not. The kind has its own
    // threshold, which 0.74 misses even with a strong target.
    EXPECT_TRUE(route("e1", 0.8));
    EXPECT_FALSE(route("e1", 0.79));
    EXPECT_FALSE(route("e1", 0.9, 0.74));
    EXPECT_FALSE(route("e2", 0.9));  // "save" alone singles out the exact Save
    EXPECT_FALSE(route("e3", 0.9));  // disabled
    // Picking "none" with high confidence gives no route, and neither does a label that was not
    // offered.
    EXPECT_FALSE(route("none", 0.9));
    EXPECT_FALSE(route("e99", 0.9));
}

// An empty result means there is nothing fit to ask about, so most cases change one detail of a
// screen and expect the whole attempt to be dropped.
TEST(ClickRouterRules, StrictCandidates) {
    ToviCore::ManualClock clock;
    auto settings = ClickRouterSettings::application();
    ClickRouter router(std::make_shared<ScriptedClient>(), settings, clock, clock);
    auto ok = *ClickGrammar::request("click the OK button");
    auto twoOK = inbox(
        {element({.id = 1, .role = "button", .label = "OK"}), element({.id = 2, .role = "button", .label = "OK"})});
    EXPECT_EQ(router.candidates(ok, twoOK), std::nullopt);
    auto okAndClose = inbox({element({.id = 1, .role = "button", .label = "OK"}),
                             element({.id = 2, .role = "button", .label = "OK and close"}),
                             element({.id = 3, .role = "button", .label = "Help"})});
    auto offered = router.candidates(ok, okAndClose);
    ASSERT_TRUE(offered);
    // Help shares no word with the target and is left out, while "OK and close" stays beside the
    // exact match.
    EXPECT_EQ(offered->size(), 2u);
    auto checkbox = *ClickGrammar::request("click the OK checkbox");
    // The screen is the one that just gave two candidates, so it is the kind word that turns this
    // request away.
    EXPECT_EQ(router.candidates(checkbox, okAndClose), std::nullopt);
    auto icon = *ClickGrammar::request("click the OK icon");
    EXPECT_EQ(router.candidates(icon, okAndClose), std::nullopt);
    auto withMail = inbox({element({.id = 1, .role = "button", .label = "OK"}),
                           element({.id = 2, .role = "link", .label = "OK sam@example.com"})});
    // No candidates come back at all, although the plain OK button is still on the screen.
    EXPECT_EQ(router.candidates(ok, withMail), std::nullopt);
    auto repeats = inbox({element({.id = 1, .role = "button", .label = "OK", .value = "ok"})});
    // The value repeats the label apart from its case, and that alone rules out the only button.
    EXPECT_EQ(router.candidates(ok, repeats), std::nullopt);
    auto secure = inbox({element({.id = 1, .role = "button", .label = "OK"}),
                         element({.id = 2, .role = "textfield", .label = "OK", .secure = true})});
    EXPECT_EQ(router.candidates(ok, secure), std::nullopt);
    auto text = inbox({element({.id = 1, .role = "statictext", .label = "OK"})});
    EXPECT_EQ(router.candidates(ok, text), std::nullopt);

    auto asked = ClickRouter::ask("click the OK button", okAndClose, *offered, true);
    // With the last argument true the state holds the request alone, without the app line seen in
    // the first routing test.
    EXPECT_EQ(asked.state, "Request: click the OK button");
    EXPECT_EQ(asked.questions[0].name, "kind");
    EXPECT_EQ(asked.questions[1].instructions,
              "Which visible control has the exact name requested for the click? Match the full label. Choose none if "
              "absent or ambiguous.");
}

TEST(ClickRouterRules, DecisionServerAddresses) {
    for (const char* ok : {"https://dm.example", " HTTPS://dm.example/api ", "http://127.0.0.1:8000",
                           "http://localhost:9", "http://[::1]:8000", "http://127.1.2.3"})
        EXPECT_TRUE(ClickRouter::acceptsServer(ok)) << ok;
    for (const char* bad : {"http://dm.example", "http://10.0.0.2:8000", "ftp://127.0.0.1", "127.0.0.1:8000",
                            "https://", "http://127.0.0.1.example.com", "http://localhost.example", ""})
        EXPECT_FALSE(ClickRouter::acceptsServer(bad)) << bad;
}

}  // namespace
