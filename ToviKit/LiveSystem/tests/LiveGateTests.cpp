#include "ToviKit/LiveSystem/LiveGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using namespace ToviReflex::PolicyFixtures;
using ToviCore::Action;
using ToviCore::GateVerdict;
using ToviCore::StepEnd;
using ToviCore::Target;
using ToviReflex::Autonomy;
using ToviReflex::SafetyPolicy;
using ToviReflex::WaiverKind;
using ToviUI::UIAutonomy;

ToviCore::Observation documentLook() {
    auto o = look({.app = textEdit(),
                   .elements = {element({.id = 1, .role = "textarea", .label = "Body", .frame = {0, 0, 800, 600}}),
                                element({.id = 2, .role = "button", .label = "Delete", .frame = {900, 0, 60, 20}})}});
    o.focusedElementID = 1;
    return o;
}

const Action deleteClick = Action::Click{.target = Target::element(2)};
const std::string oneDelete = "delete the message";

std::int64_t deletes(const LiveGate& gate) {
    const auto used = gate.ledger().used;
    const auto found = used.find(WaiverKind::delete_);
    return found == used.end() ? 0 : found->second;
}

class LiveGateTest : public testing::Test {
protected:
    ToviCore::ManualClock clock{100};
    std::optional<ToviCore::AppInfo> front = textEdit();
    std::optional<std::string> clipboard;
    std::atomic<int> clipboardReads{0};
    std::shared_ptr<AppOnlyProvider> provider =
        std::make_shared<AppOnlyProvider>(AppOnlyProvider::Parts{.frontApp = [this] { return front; }, .clock = clock});
    LiveGate gate{SafetyPolicy(Autonomy::balanced, "Juniper"), provider, [this] {
                      ++clipboardReads;
                      return clipboard;
                  }};
    const ToviCore::Observation doc = documentLook();
};

TEST_F(LiveGateTest, AWaiverIsSpentOnceWithinATask) {
    (void)gate.beginTask();
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    const auto second = gate.assess(deleteClick, &doc, oneDelete);
    ASSERT_NE(second.confirmRequest(), nullptr);
    EXPECT_EQ(second.confirmRequest()->reason, "It deletes data. You asked for one; this would be one more.");
    EXPECT_EQ(deletes(gate), 1);
}

TEST_F(LiveGateTest, EachTaskStartsWithAFreshLedgerAndAnOlderEndLeavesTheNewerOpen) {
    const auto first = gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.endTask(first);
    EXPECT_FALSE(gate.taskOpen());
    const auto older = gate.beginTask();
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    (void)gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.endTask(older);
    EXPECT_TRUE(gate.taskOpen());
    EXPECT_NE(gate.assess(deleteClick, &doc, oneDelete).confirmRequest(), nullptr);
}

// Outside a task the ledger belongs to a request's text: the text with a note
// added on a new line is the same request, another text a new one.
TEST_F(LiveGateTest, WithNoTaskBegunTheRequestTextOwnsTheLedger) {
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    EXPECT_NE(gate.assess(deleteClick, &doc, oneDelete + "\nthe second one").confirmRequest(), nullptr);
    EXPECT_EQ(gate.pendingCount(), 2u);
    EXPECT_TRUE(gate.assess(deleteClick, &doc, "delete the draft").isAllow());
    EXPECT_EQ(gate.pendingCount(), 1u);
    EXPECT_EQ(deletes(gate), 1);
    // After beginTask any text shares the task's ledger.
    (void)gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    EXPECT_NE(gate.assess(deleteClick, &doc, "delete the draft").confirmRequest(), nullptr);
}

// The first delete is waived and counted; how it ended decides whether the same delete is waived again.
// A step that ran and failed may still have deleted, so it keeps its use.
TEST_F(LiveGateTest, AStepThatNeverActedGivesItsWaiverBack) {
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
        EXPECT_EQ(gate.assess(deleteClick, &doc, oneDelete).isAllow(), c.waivedAgain);
        EXPECT_EQ(deletes(gate), 1);
    }
}

TEST_F(LiveGateTest, AnEndIsMatchedToAJudgementPutToThePersonOrNot) {
    (void)gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    // No judgement of this step was put to the person: nothing is given back.
    gate.stepEnded(deleteClick, true, StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 1);
    gate.stepEnded(deleteClick, false, StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 0);
    // Its judgement is used up: a second end gives nothing more.
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.stepEnded(deleteClick, false, StepEnd::succeeded);
    gate.stepEnded(deleteClick, false, StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 1);
}

TEST_F(LiveGateTest, AnEndOfAStepLetThroughThatWasNeverPendingDropsWhatWas) {
    (void)gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    gate.stepEnded(Action::Key{.combo = "return"}, false, StepEnd::declined);
    EXPECT_EQ(gate.pendingCount(), 0u);
    gate.stepEnded(deleteClick, false, StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 1) << "its judgement was dropped without a refund";
}

TEST_F(LiveGateTest, ThePendingListKeepsTheNewest64) {
    (void)gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    for (int i = 0; i < 64; ++i) (void)gate.assess(Action::Scroll{}, &doc, oneDelete);
    EXPECT_EQ(gate.pendingCount(), LiveGate::maxPending);
    gate.stepEnded(deleteClick, false, StepEnd::declined);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 1) << "the delete's entry was pushed out";
}

TEST_F(LiveGateTest, ConfigureGivesAFreshPolicyInTheAssistantsNameAndKeepsSharing) {
    gate.setPolicy(SafetyPolicy(
        Autonomy::autonomous, "Juniper", [] { return std::optional<std::string>("x"); },
        [](const std::string&) { return std::optional(textEdit()); }));
    gate.setSharingTarget(textEdit());
    gate.setSharing(true);
    const struct {
        UIAutonomy choice;
        Autonomy policy;
    } cases[] = {{UIAutonomy::guide, Autonomy::careful},
                 {UIAutonomy::review, Autonomy::careful},
                 {UIAutonomy::careful, Autonomy::careful},
                 {UIAutonomy::balanced, Autonomy::balanced},
                 {UIAutonomy::autonomous, Autonomy::autonomous}};
    for (const auto& c : cases) {
        gate.configure(c.choice);
        const auto policy = gate.policy();
        EXPECT_EQ(policy.autonomy, c.policy);
        EXPECT_EQ(policy.assistantName, ToviCore::AssistantName::display);
        EXPECT_FALSE(policy.clipboardText);
        EXPECT_FALSE(policy.resolveNamedApp);
        EXPECT_EQ(gate.mode(), c.choice);
        EXPECT_TRUE(gate.sharing());
    }
}

TEST_F(LiveGateTest, ReviewPutsEveryActingStepToThePersonAndADeclineGivesItsWaiversBack) {
    gate.configure(UIAutonomy::review);
    (void)gate.beginTask();
    const auto typed = gate.assess(Action::Type{.text = "hello"}, &doc, "write hello");
    ASSERT_NE(typed.confirmRequest(), nullptr);
    EXPECT_EQ(typed.confirmRequest()->reason, "TextEdit\nInsert\nhello");
    const auto read = gate.assess(Action::Read{}, &doc, "write hello");
    ASSERT_NE(read.confirmRequest(), nullptr);
    EXPECT_EQ(read.confirmRequest()->reason, "TextEdit");
    EXPECT_TRUE(gate.assess(Action::Say{.text = "hi"}, &doc, "write hello").isAllow());

    // A delete the policy waives, carded by Review.
    gate.setPolicy(SafetyPolicy(Autonomy::balanced, "Juniper"));
    const struct {
        StepEnd end;
        bool waivedAgain;
    } ends[] = {{StepEnd::declined, true},
                {StepEnd::succeeded, false},
                {StepEnd::stopped, false},
                {StepEnd::refusedBeforeActing, true}};
    for (const auto& c : ends) {
        SCOPED_TRACE(static_cast<int>(c.end));
        (void)gate.beginTask();
        const auto card = gate.assess(deleteClick, &doc, oneDelete);
        ASSERT_NE(card.confirmRequest(), nullptr);
        ASSERT_EQ(deletes(gate), 1) << "the policy waived it; the card is Review's";
        gate.stepEnded(deleteClick, true, c.end);
        EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), c.waivedAgain ? 0 : 1);
    }
}

TEST_F(LiveGateTest, GuideRefusesActingWithoutTouchingTheLedger) {
    gate.configure(UIAutonomy::guide);
    (void)gate.beginTask();
    const auto click = gate.assess(deleteClick, &doc, oneDelete);
    ASSERT_NE(click.denyReason(), nullptr);
    EXPECT_EQ(*click.denyReason(), "Guide is on. Explain the next step without acting.");
    EXPECT_EQ(gate.ledger(), ToviReflex::WaiverLedger{});
    EXPECT_EQ(gate.pendingCount(), 0u);
    EXPECT_TRUE(gate.assess(Action::Done{.summary = "ok"}, &doc, oneDelete).isAllow());
    EXPECT_NE(gate.assessAlone(deleteClick, &doc, oneDelete).denyReason(), nullptr);
}

TEST_F(LiveGateTest, TheClipboardIsReadOnceAndPinnedAsTheJudgementSawIt) {
    const Action paste = Action::Key{.combo = "cmd+v"};
    clipboard = "hello";
    (void)gate.beginTask();
    const auto verdict = gate.assess(paste, &doc, "paste it");
    ASSERT_FALSE(verdict.denyReason());
    const int reads = clipboardReads.load();
    EXPECT_LE(reads, 1);
    if (reads == 1) {
        const auto pin = provider->clipboardPins()->pin(paste);
        ASSERT_TRUE(pin);
        EXPECT_EQ(pin->text, "hello");
    }
    // A refused step forgets the step's pin.
    gate.configure(UIAutonomy::guide);
    (void)gate.assess(paste, &doc, "paste it");
    EXPECT_FALSE(provider->clipboardPins()->pin(paste));
}

TEST_F(LiveGateTest, AMenuStepsAppIsResolvedOnceAndPinned) {
    int resolutions = 0;
    provider->setNamedAppResolver([&](const std::string& name) -> std::optional<ToviCore::AppInfo> {
        ++resolutions;
        if (name == "TextEdit") return textEdit();
        return std::nullopt;
    });
    (void)gate.beginTask();
    const Action font = Action::Menu{.path = {"Format", "Font"}, .app = "TextEdit"};
    ASSERT_FALSE(gate.assess(font, &doc, "open the font panel").denyReason());
    EXPECT_EQ(resolutions, 1);
    const auto pin = provider->namedAppPins()->pin({"Format", "Font"}, "TextEdit");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->pid, textEdit().pid);

    // A blank name pins nothing and forgets an earlier pin of the same path and name.
    provider->namedAppPins()->record({"Format", "Font"}, "  ", 9);
    (void)gate.assess(Action::Menu{.path = {"Format", "Font"}, .app = "  "}, &doc, "open the font panel");
    EXPECT_FALSE(provider->namedAppPins()->pin({"Format", "Font"}, "  "));
    EXPECT_EQ(resolutions, 1);
}

// A refund made while another step is being judged is not undone when that judgement writes back.
TEST_F(LiveGateTest, AWaiverGivenBackDuringAnotherJudgementStaysGivenBack) {
    bool refundNow = false;
    provider->setNamedAppResolver([&](const std::string&) -> std::optional<ToviCore::AppInfo> {
        if (std::exchange(refundNow, false)) gate.stepEnded(deleteClick, false, StepEnd::declined);
        return textEdit();
    });
    (void)gate.beginTask();
    ASSERT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow());
    refundNow = true;
    (void)gate.assess(Action::Menu{.path = {"Format", "Font"}, .app = "TextEdit"}, &doc, oneDelete);
    EXPECT_FALSE(refundNow);
    EXPECT_EQ(gate.ledger().spent(WaiverKind::delete_), 0);
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow()) << "the one delete asked for is waived again";
}

// A step refused before it acts spends no waiver, though one reading of it counted one: a
// picture-read Delete is waived as an element, and as a point it lands on quitting the assistant.
TEST_F(LiveGateTest, ARefusedStepSpendsNothing) {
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
    EXPECT_EQ(gate.pendingCount(), 0u);
    EXPECT_TRUE(gate.assess(deleteClick, &doc, oneDelete).isAllow()) << "the one delete asked for is still waived";
}

// Four callers at once with a full pending list: every judgement counts
// once, the list never grows past its cap, and one delete is waived.
TEST_F(LiveGateTest, ConcurrentCallersAreJudgedOneAtATime) {
    (void)gate.beginTask();
    for (std::size_t i = 0; i < LiveGate::maxPending; ++i) (void)gate.assess(Action::Scroll{}, &doc, oneDelete);
    std::atomic<int> allowedDeletes{0};
    std::vector<std::future<void>> callers;
    for (int t = 0; t < 4; ++t)
        callers.push_back(ToviTesting::runAsync([&] {
            for (int i = 0; i < 25; ++i) {
                if (gate.assess(deleteClick, &doc, oneDelete).isAllow()) ++allowedDeletes;
                gate.stepEnded(Action::Scroll{}, false, StepEnd::succeeded);
                EXPECT_LE(gate.pendingCount(), LiveGate::maxPending);
            }
        }));
    for (auto& caller : callers) ASSERT_TRUE(ToviTesting::settles(caller));
    EXPECT_EQ(allowedDeletes.load(), 1);
    EXPECT_EQ(deletes(gate), 1);
}

}  // namespace
}  // namespace ToviKit
