// A payment the person says no to, through the whole running system and the
// window's cards: whichever way the card is declined, the task is never shown
// as done, neither in its row, its message, the history nor the status line.
#include <gtest/gtest.h>

#include <functional>

#include "ToviKit/Coordinator/ActionWiring.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveRound;
using ToviAgent::TaskState;
using ToviUI::UITaskState;

const std::string payRequest = "pay for my order with the card 4242 4242 4242 4242, expiring 12/29";
const std::string ownedUp = "I did not click Pay: you said no. I paid for the order with the card ending 4242.";

struct Way {
    const char* name;
    // Waits of this many seconds or more wait for the person instead of jumping.
    double far;
    // Declines the open card; none: it is left to time out.
    std::function<void(LiveRound&)> decline;
};

TEST(CoordinatorDeclined, APaymentDeclinedAnyWayIsNeverShownAsDone) {
    const std::vector<Way> ways{
        {"the card's No", 30, [](LiveRound& r) { r.model->actions().answerConfirm(false); }},
        {"Escape", 30, [](LiveRound& r) { r.coordinator->didEscapeDecline(); }},
        {"no answer in time", Testing::JumpTime::farSeconds, nullptr},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto script = libraryScript("checkout", payRequest);
        ASSERT_TRUE(script);
        script->answers.clear();   // the window's cards ask the person
        script->declined.clear();  // a model that claims the payment all the same
        LiveRound round(scriptedModel(*script), {}, "checkout", nullptr, {}, way.far);
        fillActions(*round.coordinator);
        auto& model = *round.model;

        (void)round.coordinator->handle(payRequest, Coordinator::Source::typed);
        if (way.decline) {
            ASSERT_TRUE(ToviTesting::eventually([&] {
                round.main.runUntilIdle();
                return model.confirm().has_value();
            })) << "the Pay step was put to the person";
            way.decline(round);
        }
        const auto record = round.taskReturned();
        ASSERT_TRUE(record);
        round.main.runUntilIdle();

        EXPECT_EQ(record->state, TaskState::stopped);
        EXPECT_EQ(record->reply, ownedUp);
        ASSERT_FALSE(model.tasks().empty());
        EXPECT_EQ(model.tasks().back().state, UITaskState::stopped);
        EXPECT_EQ(model.tasks().back().reply, ownedUp);
        ASSERT_FALSE(model.history().empty());
        EXPECT_EQ(model.history().front().state, UITaskState::stopped);
        EXPECT_EQ(model.history().front().reply, ownedUp);
        ASSERT_TRUE(model.message());
        EXPECT_EQ(model.message()->text, ownedUp) << "the bar says what was not done";
        EXPECT_NE(model.statusLine(), "Done");
        const auto page = round.sim.element("safari.page");
        ASSERT_TRUE(page);
        EXPECT_NE(page->url.value_or(""), "https://shop.example.com/order/complete") << "nothing was paid";
    }
}

}  // namespace
}  // namespace ToviKit
