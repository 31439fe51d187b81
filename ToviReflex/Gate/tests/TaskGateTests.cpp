#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ToviReflex/Gate/TaskGate.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviReflex {
namespace {

using namespace PolicyFixtures;
using ToviCore::Action;
using ToviCore::Target;

ToviCore::Observation documentLook() {
    auto o = look({.app = textEdit(),
                   .elements = {element({.id = 1, .role = "textarea", .label = "Body", .frame = {0, 0, 800, 600}}),
                                element({.id = 2, .role = "button", .label = "Delete", .frame = {900, 0, 60, 20}})}});
    o.focusedElementID = 1;
    return o;
}

const Action deleteClick = Action::Click{.target = Target::element(2)};
const std::string oneDelete = "delete the message";

class TaskGateTest : public testing::Test {
protected:
    std::optional<ToviCore::AppInfo> front = textEdit();
    TaskGate gate{SafetyPolicy(Autonomy::balanced, "Juniper"), [this] { return front; }};
    const ToviCore::Observation doc = documentLook();
};

TEST_F(TaskGateTest, AWaiverIsSpentOnceWithinATask) {
    (void)gate.beginTask();
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    const auto second = gate.assess(deleteClick, &doc, oneDelete);
    ASSERT_NE(second.confirmRequest(), nullptr);
    EXPECT_EQ(second.confirmRequest()->reason, "It deletes data. You asked for one; this would be one more.");
    EXPECT_EQ(gate.ledger().used.at(WaiverKind::delete_), 1);
}

TEST_F(TaskGateTest, EachTaskStartsWithAFreshLedger) {
    const auto first = gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.endTask(first);
    EXPECT_FALSE(gate.taskOpen());
    (void)gate.beginTask();
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
}

TEST_F(TaskGateTest, ClosingAnOlderTaskLeavesTheNewerOneOpen) {
    const auto older = gate.beginTask();
    (void)gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.endTask(older);
    EXPECT_TRUE(gate.taskOpen());
    EXPECT_NE(gate.assess(deleteClick, &doc, oneDelete).confirmRequest(), nullptr);
}

TEST_F(TaskGateTest, WithNoTaskOpenOrOnItsOwnAStepCountsNothing) {
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    (void)gate.beginTask();
    EXPECT_TRUE(gate.assessAlone(deleteClick, &doc, oneDelete).isAllow());
    EXPECT_TRUE(gate.assessAlone(deleteClick, &doc, oneDelete).isAllow());
    EXPECT_TRUE(gate.ledger().used.empty() || gate.ledger().used.at(WaiverKind::delete_) == 0);
}

TEST_F(TaskGateTest, AStepIsJudgedForTheAppReallyInFront) {
    (void)gate.beginTask();
    const Action typing = Action::Type{.text = "hello"};
    EXPECT_TRUE(gate.assess(typing, &doc, "write hello").isAllow());
    front = terminalApp();
    const auto elsewhere = gate.assess(typing, &doc, "write hello");
    ASSERT_NE(elsewhere.confirmRequest(), nullptr);
    EXPECT_NE(elsewhere.confirmRequest()->reason.find("this step goes to Terminal"), std::string::npos);
    EXPECT_TRUE(gate.needsFreshLook(typing, &doc));
}

// The first delete is waived and counted; how it ended decides whether the same delete is waived again.
TEST_F(TaskGateTest, AStepThatNeverActedGivesItsWaiverBack) {
    using ToviCore::StepEnd;
    const struct {
        StepEnd end;
        bool waivedAgain;
    } cases[] = {
        {StepEnd::refusedBeforeActing, true}, {StepEnd::declined, true}, {StepEnd::succeeded, false},
        {StepEnd::failedWhileActing, false},  {StepEnd::stopped, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        (void)gate.beginTask();
        ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
        gate.stepEnded(deleteClick, false, c.end);
        const auto again = gate.assess(deleteClick, &doc, oneDelete);
        EXPECT_EQ(again.isAllow(), c.waivedAgain);
        EXPECT_EQ(gate.ledger().used.at(WaiverKind::delete_), 1);
    }
}

TEST_F(TaskGateTest, ADeclinedQuestionGivesBackWhatItsStepCounted) {
    auto chat = look({.app = app("Slack", "com.tinyspeck.slackmacgap", 55),
                      .elements = {element({.id = 1, .role = "textarea", .label = "Message #general"})}});
    chat.focusedElementID = 1;
    const Action send = Action::Key{.combo = "return"};
    const std::string oneSend = "send them a hello";
    (void)gate.beginTask();
    // Counted under the waiver, then put to the person because another app is in front.
    const auto asked = gate.assess(send, &chat, oneSend);
    ASSERT_NE(asked.confirmRequest(), nullptr);
    ASSERT_EQ(gate.ledger().used.at(WaiverKind::send), 1);
    gate.stepEnded(send, true, ToviCore::StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::send), 0);

    // Asked again, and not as one send more than the request asked for.
    const auto second = gate.assess(send, &chat, oneSend);
    ASSERT_NE(second.confirmRequest(), nullptr);
    EXPECT_EQ(second.confirmRequest()->reason.find("this would be one more"), std::string::npos);
    gate.stepEnded(send, true, ToviCore::StepEnd::declined);

    // With the chat in front, the one send asked for is waived.
    front = chat.app;
    EXPECT_TRUE(gate.assess(send, &chat, oneSend).isAllow());
}

TEST_F(TaskGateTest, AnEndIsMatchedToAJudgementPutToThePersonOrNot) {
    (void)gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    // No judgement of this step was put to the person: nothing is given back.
    gate.stepEnded(deleteClick, true, ToviCore::StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 1);
    // Another action's end leaves this step's uses alone.
    gate.stepEnded(Action::Key{.combo = "return"}, false, ToviCore::StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 1);
    gate.stepEnded(deleteClick, false, ToviCore::StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 0);
    // Its judgement is used up: a second end gives nothing more.
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.stepEnded(deleteClick, false, ToviCore::StepEnd::succeeded);
    gate.stepEnded(deleteClick, false, ToviCore::StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 1);
}

// A refund made while another step is being judged is not undone when that judgement writes back.
TEST(TaskGate, AWaiverGivenBackDuringAnotherJudgementStaysGivenBack) {
    const ToviCore::Observation doc = documentLook();
    TaskGate* gate = nullptr;
    bool refundNow = false;
    // The menu step's app is resolved in the middle of its judgement: the delete ends there, declined.
    auto resolve = [&](const std::string&) -> std::optional<ToviCore::AppInfo> {
        if (std::exchange(refundNow, false)) gate->stepEnded(deleteClick, false, ToviCore::StepEnd::declined);
        return textEdit();
    };
    TaskGate judged{SafetyPolicy(Autonomy::balanced, "Juniper", {}, resolve), [] { return textEdit(); }};
    gate = &judged;
    (void)judged.beginTask();
    ASSERT_TRUE(judged.assess(deleteClick, &doc, oneDelete).isAllow());
    refundNow = true;
    (void)judged.assess(Action::Menu{.path = {"Format", "Font"}, .app = "TextEdit"}, &doc, oneDelete);
    EXPECT_FALSE(refundNow);
    EXPECT_EQ(judged.ledger().spent(WaiverKind::delete_), 0);
    EXPECT_TRUE(judged.assess(deleteClick, &doc, oneDelete).isAllow()) << "the one delete asked for is waived again";
}

// Two deletes judged at once under a request for one: one is waived, the other put to the person.
TEST(TaskGate, StepsJudgedAtOnceCountOneAfterTheOther) {
    const ToviCore::Observation doc = documentLook();
    TaskGate* gate = nullptr;
    std::atomic<int> fronts{0};
    std::promise<void> secondAsked;
    std::future<ToviCore::GateVerdict> second;
    // The first judgement, once it has begun, starts the second and goes on when that one has begun too.
    auto front = [&]() -> std::optional<ToviCore::AppInfo> {
        const int n = fronts++;
        if (n == 0) {
            second = ToviTesting::runAsync([&] { return gate->assess(deleteClick, &doc, oneDelete); });
            EXPECT_TRUE(ToviTesting::settles(secondAsked.get_future()));
        } else if (n == 1) {
            secondAsked.set_value();
        }
        return textEdit();
    };
    TaskGate judged{SafetyPolicy(Autonomy::balanced, "Juniper"), front};
    gate = &judged;
    (void)judged.beginTask();
    const ToviCore::GateVerdict first = judged.assess(deleteClick, &doc, oneDelete);
    ASSERT_TRUE(ToviTesting::settles(second));
    const ToviCore::GateVerdict other = second.get();
    EXPECT_NE(first.isAllow(), other.isAllow()) << "exactly one of the two is waived";
    EXPECT_TRUE(first.confirmRequest() || other.confirmRequest());
    EXPECT_EQ(judged.ledger().used.at(WaiverKind::delete_), 1);
}

// A step refused before it acts spends no waiver, though one reading of it counted one: a
// picture-read Delete is waived as an element, and as a point it lands on quitting the assistant.
TEST_F(TaskGateTest, ARefusedStepSpendsNothing) {
    auto readOff = element({.id = 7, .role = "button", .label = "Delete", .frame = {500, 500, 60, 20}});
    readOff.seen = true;
    const auto o =
        look({.app = textEdit(),
              .elements = {element({.id = 1, .role = "button", .label = "Quit Juniper", .frame = {480, 480, 100, 60}}),
                           readOff}});
    (void)gate.beginTask();
    const auto refused = gate.assess(Action::Click{.target = Target::element(7)}, &o, oneDelete);
    ASSERT_TRUE(refused.denyReason()) << refused.isAllow();
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 0);
    EXPECT_EQ(gate.ledger().seq, 1) << "it is still a step";
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow()) << "the one delete asked for is still waived";
}

TEST_F(TaskGateTest, EndsOutsideAnOpenTaskChangeNothing) {
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.stepEnded(deleteClick, false, ToviCore::StepEnd::declined);
    EXPECT_TRUE(gate.ledger().used.empty());
    const auto task = gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.endTask(task);
    (void)gate.beginTask();
    gate.stepEnded(deleteClick, false, ToviCore::StepEnd::declined);  // the earlier task's step
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    EXPECT_NE(gate.assess(deleteClick, &doc, oneDelete).confirmRequest(), nullptr);
}

}  // namespace
}  // namespace ToviReflex
