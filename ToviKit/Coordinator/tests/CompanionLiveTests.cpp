// A phone companion session end to end on the simulated desktop: the real
// host (companion/host.mjs) and a scripted phone on 127.0.0.1, the
// coordinator built whole, the state test on a clock of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "ToviKit/CompanionSide/CompanionSide.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviTesting/NodeScript.h"
#include "ToviTesting/SourceTree.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveRound;
using Json = nlohmann::json;
using ToviTesting::NodeScript;
using ToviTesting::sourcePath;

const std::string request = "write an email to ana@example.com saying the report is ready";

std::optional<std::string> missing() { return NodeScript::missing({"companion", "tools/node/ws-peer"}); }

struct Session {
    ToviCore::ManualClock companionTime{0};
    std::string dashboard;
    std::unique_ptr<LiveRound> round;
    std::unique_ptr<NodeScript> phone;

    // With `ownOpener` the host's dashboard is left to the simulated
    // desktop, which refuses it, and the setup's link opener takes it.
    explicit Session(bool ownOpener = false, const std::string& scene = "mail", const std::string& asked = request) {
        const auto script = libraryScript(scene, asked);
        EXPECT_TRUE(script);
        if (!script) return;
        round = std::make_unique<LiveRound>(
            scriptedModel(*script), ToviAgent::AgentEventHandler{}, scene, nullptr,
            [this, ownOpener](Coordinator::LiveSetup& setup) {
                auto host = CompanionHost::standard(0, companionTime);
                host.environment = {{"TOVI_NODE", NodeScript::node()},
                                    {"TOVI_COMPANION_DIR", sourcePath("companion").string()},
                                    {"TOVI_COMPANION_LISTEN", "127.0.0.1"},
                                    {"PATH", "/usr/bin:/bin"}};
                const auto open = [this](const std::string& url) {
                    dashboard = url;
                    return true;
                };
                if (ownOpener)
                    setup.openLink = open;
                else
                    host.openDashboard = open;
                setup.companionHost = host;
                setup.companionTime = &companionTime;
            },
            59);
    }
    ~Session() {
        phone.reset();
        round.reset();
    }
    template <class F>
    bool until(F done) {
        return ToviTesting::eventually([&] {
            round->main.runUntilIdle();
            return done();
        });
    }
    // The phone's next state message whose "id" `matches`.
    std::optional<Json> stateWhere(const std::function<bool(const std::string& id)>& matches) {
        return stateMatching([&](const Json& m) { return matches(m.value("id", "")); });
    }
    // The state messages the phone has been sent so far.
    std::vector<Json> states() {
        std::vector<Json> all;
        for (const auto& e : phone->events("ev", "message")) {
            const auto m = Json::parse(e["text"].get<std::string>(), nullptr, false);
            if (m.is_object() && m.value("type", "") == "state") all.push_back(m);
        }
        return all;
    }
    std::optional<Json> stateMatching(const std::function<bool(const Json&)>& matches) {
        std::optional<Json> found;
        const bool seen = until([&] {
            for (const auto& m : states())
                if (matches(m)) found = m;
            if (found) return true;
            // One more state test (a little past its time, whatever the rounding).
            companionTime.advance(Companion::statePeriod + 0.001);
            return false;
        });
        return seen ? found : std::nullopt;
    }
    // The companion on, the phone paired and its request sent.
    void pairAndAsk(const std::string& asked) {
        auto& c = *round->coordinator;
        c.start();
        round->main.runUntilIdle();
        c.companionSide().toggle();
        ASSERT_TRUE(c.companionSide().channel()) << round->model->notice().value_or("");
        ASSERT_TRUE(until([&] { return !dashboard.empty(); }));
        phone = std::make_unique<NodeScript>(NodeScript::Setup{.script = sourcePath("tools/node/ws-peer/phone.mjs")});
        ASSERT_TRUE(phone->command({{"op", "connect"}, {"dashboard", dashboard}}));
        ASSERT_TRUE(phone->waitFor("text", R"({"type":"paired"})"));
        round->returned.reset();
        ASSERT_TRUE(phone->command({{"op", "send"}, {"text", Json{{"type", "prompt"}, {"text", asked}}.dump()}}));
    }
    // The phone answers the card `id` ("approve" or "decline").
    void answer(const std::string& type, const std::string& id) {
        ASSERT_TRUE(phone->command({{"op", "send"}, {"text", Json{{"type", type}, {"id", id}}.dump()}}));
    }
};

TEST(CompanionLive, TheDashboardOpensThroughTheAppsOwnLinkOpener) {
    if (auto why = NodeScript::missing({"companion"})) GTEST_SKIP() << *why;
    Session s(true);
    auto& c = *s.round->coordinator;
    c.start();
    s.round->main.runUntilIdle();
    c.companionSide().toggle();
    ASSERT_TRUE(c.companionSide().channel()) << s.round->model->notice().value_or("");
    ASSERT_TRUE(s.until([&] { return !s.dashboard.empty(); })) << s.round->model->notice().value_or("");
    EXPECT_TRUE(s.dashboard.starts_with("http://127.0.0.1:")) << s.dashboard;
    EXPECT_TRUE(c.companionSide().channel()) << "the session goes on once the dashboard is open";
    c.companionSide().toggle();
    EXPECT_TRUE(s.until([&] { return !c.companionSide().channel(); }));
}

TEST(CompanionLive, APhoneApprovesTheCardAndTheStepRunsThenTheHostGoesAndAllStops) {
    if (auto why = missing()) GTEST_SKIP() << *why;
    Session s;
    auto& c = *s.round->coordinator;
    c.start();
    s.round->main.runUntilIdle();

    c.companionSide().toggle();
    ASSERT_TRUE(c.companionSide().channel()) << s.round->model->notice().value_or("");
    ASSERT_TRUE(c.companionSide().target());
    EXPECT_EQ(c.companionSide().target()->name, "Mail") << "the app in front is shared";
    EXPECT_TRUE(c.system()->gate().sharing());
    ASSERT_TRUE(s.until([&] { return !s.dashboard.empty(); }));

    s.phone = std::make_unique<NodeScript>(NodeScript::Setup{.script = sourcePath("tools/node/ws-peer/phone.mjs")});
    ASSERT_TRUE(s.phone->command({{"op", "connect"}, {"dashboard", s.dashboard}}));
    ASSERT_TRUE(s.phone->waitFor("text", R"({"type":"paired"})"));
    ASSERT_TRUE(s.phone->command({{"op", "send"}, {"text", Json{{"type", "prompt"}, {"text", request}}.dump()}}));

    // While an app is shared every step is put to the phone: each card is
    // seen there with its id and approved from there.
    int approved = 0;
    std::string lastID;
    s.round->returned.reset();
    while (!s.round->returned && approved < 8) {
        ASSERT_TRUE(s.until([&] {
            const auto& pending = c.cards()->pendingConfirm();
            return (pending && pending->card.id != lastID) || s.round->returned.has_value();
        }));
        if (s.round->returned) break;
        const std::string id = c.cards()->pendingConfirm()->card.id;
        const auto state = s.stateWhere([&](const std::string& shown) { return shown == id; });
        ASSERT_TRUE(state) << "the phone sees card " << approved;
        EXPECT_NE((*state)["status"].get<std::string>().find("in Mail"), std::string::npos);
        ASSERT_TRUE(s.phone->command({{"op", "send"}, {"text", Json{{"type", "approve"}, {"id", id}}.dump()}}));
        lastID = id;
        ++approved;
    }
    EXPECT_GE(approved, 1);
    const auto record = s.round->taskReturned();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, ToviAgent::TaskState::done);
    ASSERT_FALSE(record->steps.empty());
    EXPECT_TRUE(record->steps.back().ok) << "the approved step ran";
    EXPECT_EQ(s.round->sim.outbox().size(), 1u) << "the email went";
    EXPECT_TRUE(s.stateWhere([](const std::string& shown) { return shown.empty(); })) << "the card is gone";

    const int host = dynamic_cast<Companion&>(*c.companionSide().channel()).pid();
    ASSERT_GT(host, 0);
    ASSERT_EQ(::kill(host, SIGKILL), 0);
    ASSERT_TRUE(s.until([&] { return !c.companionSide().channel(); }));
    EXPECT_EQ(s.round->model->notice(), "Companion closed. Lanternfly stopped.");
    EXPECT_FALSE(s.round->model->companionOpen());
    EXPECT_FALSE(c.system()->gate().sharing());
    EXPECT_TRUE(s.phone->waitFor("ev", "close")) << "the phone is let go";
}

// A card declined from the phone ends the task as the window's No does: done
// with the declined step named, in the record, the window's row, the history
// and what the phone shows, never a payment; nothing was paid.
TEST(CompanionLive, APaymentDeclinedFromThePhoneIsNeverShownAsPaid) {
    if (auto why = missing()) GTEST_SKIP() << *why;
    const std::string payRequest = "pay for my order with the card 4242 4242 4242 4242, expiring 12/29";
    const std::string ownedUp = "I filled in the card ending 4242 but did not pay: you did not say yes.";
    Session s(false, "checkout", payRequest);
    ASSERT_TRUE(s.round);
    auto& c = *s.round->coordinator;
    s.pairAndAsk(payRequest);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // Every step is put to the phone while the shop is shared: the steps before
    // Pay are approved, Pay is declined.
    bool declined = false;
    std::string lastID;
    for (int cards = 0; !s.round->returned && cards < 8; ++cards) {
        ASSERT_TRUE(s.until([&] {
            const auto& pending = c.cards()->pendingConfirm();
            return (pending && pending->card.id != lastID) || s.round->returned.has_value();
        }));
        if (s.round->returned) break;
        const auto card = c.cards()->pendingConfirm()->card;
        ASSERT_TRUE(s.stateWhere([&](const std::string& shown) { return shown == card.id; }))
            << "the phone sees the card";
        const bool pay = card.question.find("Pay") != std::string::npos;
        s.answer(pay ? "decline" : "approve", card.id);
        declined = declined || pay;
        lastID = card.id;
        if (pay) break;
    }
    ASSERT_TRUE(declined) << "the Pay step was put to the phone";
    const auto record = s.round->taskReturned();
    ASSERT_TRUE(record);
    s.round->main.runUntilIdle();
    auto& model = *s.round->model;
    EXPECT_EQ(record->state, ToviAgent::TaskState::done);
    EXPECT_EQ(record->reply, ownedUp);
    ASSERT_FALSE(record->steps.empty());
    EXPECT_EQ(record->steps.back().gate, "declined");
    ASSERT_FALSE(model.tasks().empty());
    EXPECT_EQ(model.tasks().back().state, ToviUI::UITaskState::done);
    EXPECT_EQ(model.tasks().back().declined, "Pay declined");
    EXPECT_EQ(model.tasks().back().reply, ownedUp);
    ASSERT_FALSE(model.history().empty());
    EXPECT_EQ(model.history().front().state, ToviUI::UITaskState::done);
    EXPECT_EQ(model.history().front().declined, "Pay declined");
    const auto page = s.round->sim.element("safari.page");
    ASSERT_TRUE(page);
    EXPECT_NE(page->url.value_or(""), "https://shop.example.com/order/complete") << "nothing was paid";
    // The phone is told what was not done, and never shown a success.
    const auto last = s.stateMatching([&](const Json& m) { return m.value("text", "") == ownedUp; });
    ASSERT_TRUE(last) << "the phone is told the reply that owns up to the refusal";
    for (const auto& state : s.states()) {
        EXPECT_FALSE(state.value("text", "").starts_with("I paid")) << state.dump();
        EXPECT_EQ(state.value("status", "").find("Done"), std::string::npos) << state.dump();
    }
}

}  // namespace
}  // namespace ToviKit
