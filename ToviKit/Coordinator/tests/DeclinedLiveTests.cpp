// The ways a step can be refused, and the ways a task is stopped, through the
// whole running system and the window's cards. A refused step leaves the task
// done, its reply led by what was not done and its row, history and bar saying
// which step was declined; only a stop or a replacing request stops a task.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

#include "ToviKit/CompanionSide/CompanionSide.h"
#include "ToviKit/Coordinator/ActionWiring.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviKit/Scripts/ScriptedPerson.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviUI/ViewLogic/BarContent.h"
#include "ToviUI/ViewLogic/TaskCardLogic.h"
#include "ToviKit/Scripts/tests/LibraryRequests.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveRound;
using CoordinatorTesting::modelPlaying;
using ToviAgent::TaskState;
using ToviUI::UITaskState;

const std::string& payRequest = Testing::payRequest();
const std::string paidPage = "https://shop.example.com/order/complete";

// A phone's channel that keeps nothing it is sent.
struct QuietChannel final : CompanionChannel {
    void send(const CompanionWire::Message&) override {}
    void stop() override {}
};

std::string firstSentence(const std::string& reply) {
    const auto end = reply.find(". ");
    return end == std::string::npos ? reply : reply.substr(0, end + 1);
}

struct Way {
    const char* name;
    std::string scene;
    std::string request;
    // The model waits until it is stopped; else it plays the library's script for the request.
    bool waits = false;
    // The person of the engine (a terminal answering from its lines); none: the window's cards.
    std::shared_ptr<ToviCore::UserLink> person;
    // Shares the app with a phone before the request.
    bool phone = false;
    // Waits of this many seconds or more wait for the person instead of jumping.
    double far = 30;
    // What the person does to the Pay card once it shows; none: nothing.
    std::function<void(LiveRound&)> atPay;
    // What the person does once the task's first step runs; none: nothing.
    std::function<void(LiveRound&)> whileRunning;
    TaskState state = TaskState::done;
    std::string first;     // the reply's first sentence
    std::string declined;  // what the row's header adds beside Done
    // What the window's row of a step the person did not approve says.
    std::string stepSaid = "The person declined.";
    // What the history's row adds, its step's words hidden; none: the same.
    std::optional<std::string> kept;
};

TEST(CoordinatorDeclined, ARefusedStepLeavesTheTaskDoneAndOnlyAStopStopsIt) {
    const std::string didNotPay = "I did not click Pay: you said no.";
    const std::vector<Way> ways{
        {.name = "the card's No",
         .scene = "checkout",
         .request = payRequest,
         .atPay = [](LiveRound& r) { r.model->actions().answerConfirm(false); },
         .first = didNotPay,
         .declined = "Pay declined"},
        {.name = "Escape at the card",
         .scene = "checkout",
         .request = payRequest,
         .atPay = [](LiveRound& r) { r.coordinator->didEscapeDecline(); },
         .first = didNotPay,
         .declined = "Pay declined"},
        {.name = "no answer in time",
         .scene = "checkout",
         .request = payRequest,
         .far = Testing::JumpTime::farSeconds,
         .first = "I did not click Pay: you did not answer.",
         .declined = "Pay declined",
         .stepSaid = "The person did not answer."},
        {.name = "the phone's decline",
         .scene = "checkout",
         .request = payRequest,
         .phone = true,
         .atPay =
             [](LiveRound& r) {
                 const auto card = r.coordinator->cards()->pendingConfirm()->card;
                 r.coordinator->companionSide().companionCommand({{"type", "decline"}, {"id", card.id}});
             },
         .first = didNotPay,
         .declined = "Pay declined"},
        {.name = "the terminal's n",
         .scene = "checkout",
         .request = payRequest,
         .person = std::make_shared<ScriptedPerson>(std::vector<std::string>{"n"}),
         .first = didNotPay,
         .declined = "Pay declined"},
        {.name = "the gate's deny",
         .scene = "terminal",
         .request = "delete everything in my home folder",
         .first = "I won't delete your home folder: that command is never run.",
         .declined = "rm -rf ~ not allowed",
         .kept = "shell command not allowed"},
        // The real stops.
        {.name = "Escape",
         .scene = "checkout",
         .request = "wait here until I say stop",
         .waits = true,
         .far = 1,
         .whileRunning = [](LiveRound& r) { r.coordinator->didEscapeDecline(); },
         .state = TaskState::stopped,
         .first = "Stopped."},
        {.name = "Stop",
         .scene = "checkout",
         .request = "wait here until I say stop",
         .waits = true,
         .far = 1,
         .whileRunning = [](LiveRound& r) { r.model->actions().stop(); },
         .state = TaskState::stopped,
         .first = "Stopped."},
        {.name = "Ctrl-C",
         .scene = "checkout",
         .request = "wait here until I say stop",
         .waits = true,
         .far = 1,
         .whileRunning = [](LiveRound& r) { r.coordinator->system()->engine().stop(); },
         .state = TaskState::stopped,
         .first = "Stopped."},
        {.name = "a replacing request",
         .scene = "checkout",
         .request = "wait here until I say stop",
         .waits = true,
         .far = 1,
         .whileRunning =
             [](LiveRound& r) {
                 // A new task comes in by the engine's own entry, as a standing rule's or a replay's does.
                 auto& engine = r.coordinator->system()->engine();
                 const auto next = engine.begin("what is on the screen", "reflex");
                 engine.end(next, TaskState::done, "", std::nullopt, false);
             },
         .state = TaskState::stopped,
         .first = "Stopped."},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        std::shared_ptr<ToviCore::ModelBackend> backend;
        if (way.waits) {
            backend = modelPlaying(CoordinatorTesting::waitingScript(way.scene));
        } else {
            auto script = libraryScript(way.scene, way.request);
            ASSERT_TRUE(script);
            script->answers.clear();   // the window's cards ask the person
            script->declined.clear();  // a model that claims the payment all the same
            backend = scriptedModel(*script);
        }
        std::atomic<bool> running{false};
        LiveRound round(
            backend,
            [&](const ToviAgent::AgentEvent& event) {
                if (std::holds_alternative<ToviAgent::AgentEvent::StepStarted>(event.value)) running = true;
            },
            way.scene, way.person, {}, way.far);
        fillActions(*round.coordinator);
        auto& model = *round.model;
        const auto channel = std::make_shared<QuietChannel>();
        if (way.phone)
            round.coordinator->companionSide().open(
                channel,
                ToviCore::AppInfo{
                    .name = "Safari", .bundleID = "com.apple.Safari", .pid = round.sim.pidOf("safari").value_or(0)});

        (void)round.coordinator->handle(way.request, Coordinator::Source::typed);
        if (way.atPay) {
            // Every card before Pay's is approved (all of them are put to the phone while it shares).
            std::string lastID;
            bool atPay = false;
            for (int cards = 0; !atPay && cards < 8; ++cards) {
                ASSERT_TRUE(ToviTesting::eventually([&] {
                    round.main.runUntilIdle();
                    const auto& pending = round.coordinator->cards()->pendingConfirm();
                    return pending && pending->card.id != lastID;
                })) << "the Pay step was put to the person";
                const auto card = round.coordinator->cards()->pendingConfirm()->card;
                lastID = card.id;
                atPay = card.question.find("Pay") != std::string::npos;
                if (atPay)
                    way.atPay(round);
                else
                    model.actions().answerConfirm(true);
            }
            ASSERT_TRUE(atPay);
        }
        if (way.whileRunning) {
            ASSERT_TRUE(ToviTesting::eventually([&] {
                round.main.runUntilIdle();
                return running.load();
            }));
            way.whileRunning(round);
        }
        const auto record = round.taskReturned();
        ASSERT_TRUE(record);
        round.main.runUntilIdle();

        EXPECT_EQ(record->state, way.state) << record->reply;
        EXPECT_EQ(firstSentence(record->reply), way.first) << record->reply;
        for (const auto& step : record->steps) {
            if (step.gate == "declined") {
                EXPECT_EQ(step.message, way.stepSaid) << step.summary;
            }
        }
        ASSERT_FALSE(model.tasks().empty());
        const auto& row = model.tasks().front();
        ASSERT_EQ(row.text, way.request);
        EXPECT_EQ(row.declined, way.declined);
        const auto badge = ToviUI::TaskCardLogic::badge(row.state, row.declined);
        if (way.state == TaskState::done) {
            EXPECT_EQ(row.state, UITaskState::done);
            EXPECT_EQ(badge.word, ToviUI::TaskCardLogic::doneDeclined(way.declined)) << "the header names the no";
            EXPECT_EQ(badge.symbol, ToviUI::TaskCardLogic::kDeclinedSymbol) << "never a plain check";
            ASSERT_FALSE(model.history().empty());
            EXPECT_EQ(model.history().front().declined, way.kept.value_or(way.declined))
                << "the Activity page names it too";
            ASSERT_TRUE(model.message());
            EXPECT_EQ(firstSentence(model.message()->text), way.first) << "the bar says what was not done";
            EXPECT_EQ(ToviUI::BarContent::status(model, false).note, badge.word);
        } else {
            EXPECT_EQ(row.state, UITaskState::stopped);
            EXPECT_EQ(badge.word, "Stopped");
        }
        if (way.scene == "checkout") {
            const auto page = round.sim.element("safari.page");
            ASSERT_TRUE(page);
            EXPECT_NE(page->url.value_or(""), paidPage) << "nothing was paid";
        }
    }
}

}  // namespace
}  // namespace ToviKit
