// A phone companion session end to end on the simulated desktop: the real
// host (companion/host.mjs) and a scripted phone on 127.0.0.1, the
// coordinator built whole, the state test on a clock of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "ToviKit/Coordinator/tests/CompanionRound.h"
#include "ToviKit/Scripts/tests/LibraryRequests.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::CompanionRound;
using Json = nlohmann::json;
using ToviTesting::NodeScript;
using ToviTesting::sourcePath;

const std::string request = "write an email to ana@example.com saying the report is ready";

std::optional<std::string> missing() { return NodeScript::missing({"companion", "tools/node/ws-peer"}); }

// The mail scene's session, the request written in it.
struct Session : CompanionRound {
    explicit Session(bool ownOpener = false, const std::string& scene = "mail", const std::string& asked = request)
        : CompanionRound(scene, asked, ownOpener) {}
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
        s.answer("approve", id);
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
    const std::string& payRequest = Testing::payRequest();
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
