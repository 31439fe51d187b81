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

}  // namespace
}  // namespace ToviReflex
