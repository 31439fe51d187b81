#include <gtest/gtest.h>

#include "ToviReflex/Gate/TaskGate.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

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
