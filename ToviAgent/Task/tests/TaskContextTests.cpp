/*
 * Exercises TaskContext, the shared state of one task, from creation to the sealed record. Times
 * are handed to its methods as seconds, while the timings in the record are milliseconds. Holds,
 * handler waits, model requests and token usage add up as the task runs; finish closes whatever is
 * still open, seals the record once and returns it, and releaseWaiters then hands it to those who
 * wait. Where a test sets a field directly, it mostly does so under task->lock, in a block that
 * ends before the next method is called.
 */
#include <gtest/gtest.h>

#include <future>

#include "ToviAgent/Task/TaskContext.h"
#include "ToviAgent/Task/tests/TaskTestSupport.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using TaskTesting::makeTask;
using ToviCore::ManualClock;

StepRecord step(std::int64_t index) { return StepRecord{.index = index, .action = "click", .ok = true}; }

// The clock carries two separate values: 100 becomes t0, from which durations are measured, and
// the date becomes startedDate.
TEST(TaskContext, StartsWithAFreshUpperCaseIDAndTheStartDate) {
    ManualClock clock(100, ToviPlatform::Date{1'700'000'000});
    auto task = makeTask(clock);
    EXPECT_TRUE(ToviPlatform::Crypto::isUUID(task->id));
    EXPECT_EQ(task->id, ToviPlatform::Text::uppercased(task->id));
    EXPECT_NE(task->id, makeTask(clock)->id);
    EXPECT_EQ(task->startedDate, ToviPlatform::Date{1'700'000'000});
    EXPECT_EQ(task->t0, 100);
    EXPECT_TRUE(task->isLive());
}

// Being live and being finished are separate questions: after a cancel the task is neither, until
// finish seals it.
TEST(TaskContext, ACancelledTokenEndsLivenessBeforeAnySeal) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->token->cancel("stop");
    EXPECT_FALSE(task->isLive());
    EXPECT_FALSE(task->isFinished());
}

// The empty result tells a second caller that it lost the race to finish; its state, text and
// error leave no trace in the record.
TEST(TaskContext, ASecondFinishReturnsNothingAndKeepsTheFirstRecord) {
    ManualClock clock;
    auto task = makeTask(clock);
    auto first = task->finish(TaskState::done, "Done.", std::nullopt, 1, false);
    ASSERT_TRUE(first);
    EXPECT_FALSE(task->finish(TaskState::failed, "no", "late", 2, true));
    EXPECT_EQ(task->finished(), first);
    EXPECT_FALSE(task->isLive());
    EXPECT_EQ(first->state, TaskState::done);
    EXPECT_FALSE(first->notForTovi);
}

// The hold runs from 2 to 5.5 seconds with no unhold, so finish itself must end it and count 3500
// ms.
TEST(TaskContext, FinishWhileHeldCountsTheHoldAsThePersonsTime) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->hold(2);
    auto record = task->finish(TaskState::stopped, "", std::nullopt, 5.5, false);
    EXPECT_DOUBLE_EQ(record->timings.userMS, 3500);
    EXPECT_FALSE(task->isHeld());
}

// Overhead is what remains of the total once the measured parts are taken off: 1000 ms less 400 ms
// of acting leaves 600.
TEST(TaskContext, ATaskWithoutModelRequestsSealsWithoutRoundsOrNamedCounts) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->addAct(400);
    auto record = task->finish(TaskState::done, "", std::nullopt, 1, true);
    EXPECT_FALSE(record->timings.rounds);
    EXPECT_FALSE(record->timings.namedSteps);
    EXPECT_FALSE(record->timings.namedMisses);
    EXPECT_EQ(record->notForTovi, true);
    EXPECT_DOUBLE_EQ(record->timings.totalMS, 1000);
    EXPECT_DOUBLE_EQ(record->timings.overheadMS, 600);
}

// The parts add up to 900 + 900 + 500 = 2300 ms against a total of 1000, so the difference is held
// at 0.
TEST(TaskContext, OverheadIsNeverNegative) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->addObserve(900);
    task->addSettle(900);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->t.decisionMS = 500;
    }
    auto record = task->finish(TaskState::done, "", std::nullopt, 1, false);
    EXPECT_EQ(record->timings.overheadMS, 0);
}

// The turn runs from 1 to 5 seconds and the second request splits it at 4. Handler time is kept
// per round and per turn, since each figure has its own amount to subtract: 3000 - 500 and 1000
// for the rounds, 4000 - 500 for the turn.
TEST(TaskContext, RoundsSplitModelTimeFromHandlerTime) {
    ManualClock clock;
    auto task = makeTask(clock);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->turnStart = 1;
        task->roundsAtTurnStart = 0;
    }
    // The image bytes belong to the next request sent and are used up by it, which is why the
    // second round shows 0.
    task->willSend(2048);
    task->requestSent(1.5);  // the turn's first round starts with the turn
    task->firstToken(2);
    task->addAct(300);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->handlerMSInRound += 500;
        task->handlerMSInTurn += 500;
    }
    task->requestSent(4);  // closes the first round
    task->turnEnded(5, ToviCore::TurnResult{.usage = {.inputTokens = 10, .outputTokens = 3}, .modelCalls = 2});
    auto record = task->finish(TaskState::done, "", std::nullopt, 6, false);
    ASSERT_TRUE(record->timings.rounds);
    const auto& rounds = *record->timings.rounds;
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_DOUBLE_EQ(rounds[0].sentAtMS, 1500);
    EXPECT_EQ(rounds[0].imageBytes, 2048);
    EXPECT_EQ(rounds[0].firstTokenAtMS, 2000);
    EXPECT_DOUBLE_EQ(rounds[0].modelMS, 3000 - 500);  // from the turn's start, less the handler
    EXPECT_DOUBLE_EQ(rounds[0].actMS, 300);
    EXPECT_EQ(rounds[0].endAtMS, 4000);
    EXPECT_DOUBLE_EQ(rounds[1].modelMS, 1000);
    EXPECT_EQ(rounds[1].imageBytes, 0);
    EXPECT_DOUBLE_EQ(record->timings.modelMS, 4000 - 500);
    EXPECT_EQ(record->timings.modelCalls, 2);
    EXPECT_EQ(record->timings.inputTokens, 10);
    EXPECT_EQ(record->timings.firstTokenMS, 2000);
}

TEST(TaskContext, ARoundsModelTimeIsNeverNegative) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->requestSent(1);
    task->handlerWaited(-50);  // a negative wait gives nothing back
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // 5000 ms of handler time is more than the clock has run by the turn's end at 2 seconds,
        // so a plain subtraction would go below zero.
        task->handlerMSInRound = 5000;
    }
    task->turnEnded(2, std::nullopt);
    auto record = task->finish(TaskState::done, "", std::nullopt, 3, false);
    EXPECT_EQ((*record->timings.rounds)[0].modelMS, 0);
}

// The turn lasts 4000 ms, but the handler that began at 3 is still running at the seal; its last
// 1000 ms are taken off both the turn and the round.
TEST(TaskContext, FinishClosesAnOpenTurnWithoutTheRunningHandler) {
    ManualClock clock;
    auto task = makeTask(clock);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->turnStart = 0;
    }
    task->requestSent(0);
    task->handlerBegan(3);
    auto record = task->finish(TaskState::stopped, "", std::nullopt, 4, false);
    EXPECT_DOUBLE_EQ(record->timings.modelMS, 3000);
    EXPECT_DOUBLE_EQ((*record->timings.rounds)[0].modelMS, 3000);
}

// Which of the two reports of the same call's usage arrives first; the totals must not depend on
// it.
struct UsageOrder {
    bool eventFirst;
};

class UsageCountedOnce : public testing::TestWithParam<UsageOrder> {};

// t.modelCalls tells one call from the next. The first call reports 100 input tokens twice and
// counts once; after the number moves to 2 the same figures count again, giving 200 in and 14 out.
// Both land in one round because a single request was sent.
TEST_P(UsageCountedOnce, AStreamedEventAndTheFinalUsageOfOneCall) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->requestSent(0);
    const ToviCore::LLMUsage u{.inputTokens = 100, .outputTokens = 7};
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->t.modelCalls = 1;
    }
    if (GetParam().eventFirst) {
        task->usage(u);
        task->finalUsage(u);
    } else {
        task->finalUsage(u);
        task->usage(u);
    }
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->t.modelCalls = 2;  // the next call counts again
    }
    task->usage(u);
    auto record = task->finish(TaskState::done, "", std::nullopt, 1, false);
    EXPECT_EQ(record->timings.inputTokens, 200);
    EXPECT_EQ(record->timings.outputTokens, 14);
    EXPECT_EQ((*record->timings.rounds)[0].inputTokens, 200);
}

INSTANTIATE_TEST_SUITE_P(Orders, UsageCountedOnce, testing::Values(UsageOrder{true}, UsageOrder{false}));

// Tokens spent on sight are summed apart from the model's and join them at the seal: 5 + 10 in, 1
// + 2 out.
TEST(TaskContext, SightTokensJoinTheRecordsTokens) {
    ManualClock clock;
    auto task = makeTask(clock);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->sightUsage = {.inputTokens = 5, .outputTokens = 1};
        task->usageSum = {.inputTokens = 10, .outputTokens = 2};
    }
    auto record = task->finish(TaskState::done, "", std::nullopt, 1, false);
    EXPECT_EQ(record->timings.inputTokens, 15);
    EXPECT_EQ(record->timings.outputTokens, 3);
}

TEST(TaskContext, NoteStepOutOfRangeChangesNothing) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->append(step(1));
    task->noteStep(-1, "x");
    // noteStep goes by position in the list, not by StepRecord::index: the step with index 1 sits
    // at position 0, so 1 is already out of range.
    task->noteStep(1, "x");
    EXPECT_EQ(task->steps(), std::vector<StepRecord>{step(1)});
    task->noteStep(0, "kept");
    EXPECT_EQ(task->steps()[0].note, "kept");
    EXPECT_EQ(task->stepCount(), 1);
}

TEST(TaskContext, WaitAfterTheReleaseReturnsTheRecordAtOnce) {
    ManualClock clock;
    auto task = makeTask(clock);
    auto record = *task->finish(TaskState::done, "Done.", std::nullopt, 1, false);
    task->releaseWaiters(record);
    // peek reads the result without blocking, so this passes only if the record is already there.
    EXPECT_EQ(task->wait()->peek(), record);
}

TEST(TaskContext, AWaiterFromAnotherThreadGetsTheReleasedRecord) {
    ManualClock clock;
    auto task = makeTask(clock);
    // The waiter is taken on this thread, before finish and releaseWaiters run, so the other
    // thread holds it however late it starts.
    auto waiting = ToviTesting::runAsync([waiter = task->wait()] { return waiter->wait(); });
    auto record = *task->finish(TaskState::done, "Done.", std::nullopt, 1, false);
    task->releaseWaiters(record);
    ASSERT_TRUE(ToviTesting::settles(waiting));
    EXPECT_EQ(waiting.get(), record);
}

// Labels are kept by element id when their look is replaced, and a later look overwrites an
// earlier one. "Menu" was not read from the picture, so it is not kept.
TEST(TaskContext, AReplacedLookKeepsItsPictureReadLabels) {
    ManualClock clock;
    auto task = makeTask(clock);
    ToviCore::Observation first{.id = 1};
    first.elements = {ToviCore::UIElementInfo{.id = 4, .label = "Play", .seen = true},
                      ToviCore::UIElementInfo{.id = 5, .label = "Menu"}};
    ToviCore::Observation second{.id = 2};
    second.elements = {ToviCore::UIElementInfo{.id = 4, .label = "Pause", .seen = true}};
    task->setCurrent(std::make_shared<ToviCore::Observation>(first));
    task->setCurrent(std::make_shared<ToviCore::Observation>(first));  // the same look again adds nothing new
    task->setCurrent(std::make_shared<ToviCore::Observation>(second));
    // Clearing the current look also counts as replacing it; this is the step that turns the kept
    // label for 4 from "Play" into "Pause".
    task->setCurrent(nullptr);
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_EQ(task->earlierSeen, (std::map<std::int64_t, std::string>{{4, "Pause"}}));
    EXPECT_EQ(task->currentLocked(), nullptr);
}

TEST(TaskContext, GateTextHoldsTheRequestAndEveryLaterWord) {
    ManualClock clock;
    auto task = makeTask(clock, {}, "send the mail");
    task->addPersonWords("to Ann");
    task->addPersonWords("and Bob");
    EXPECT_EQ(task->gateText(), "send the mail\nto Ann\nand Bob");
}

// words holds how many times the person had added something when the refusal was made. One
// addition brings the count to 1, so the refusal marked 0 lapses and the one marked 1 stays.
TEST(TaskContext, ARefusalLastsUntilThePersonSaysSomethingNew) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->refusals.push_back(LiveRefusal{.target = "Buy", .what = "click", .why = "money", .words = 0});
    EXPECT_EQ(task->liveRefusals().size(), 1u);
    task->addPersonWords("yes, buy it");
    task->refusals.push_back(LiveRefusal{.target = "Pay", .what = "click", .why = "money", .words = 1});
    const auto left = task->liveRefusals();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].target, "Pay");
}

// Of the 7 seconds, the closed hold takes 3 - 1 = 2 and the one still open takes 7 - 5 = 2,
// leaving 3 active.
TEST(TaskContext, ActiveTimeLeavesOutHoldsPastAndPresent) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->hold(1);
    task->unhold(3);
    task->hold(5);
    EXPECT_DOUBLE_EQ(task->activeElapsed(7), 7 - 2 - 2);
}

TEST(TaskContext, TheTimeACardWaitsOnThePersonIsThePersons) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->personWaitBegan(2);
    EXPECT_DOUBLE_EQ(task->activeElapsed(10), 2) << "while the card is shown";
    task->personWaitEnded(12);
    task->personWaitEnded(13);  // once only
    // The card was up from 2 to 12, so 15 - 10 = 5; had the second end counted, the result would
    // differ.
    EXPECT_DOUBLE_EQ(task->activeElapsed(15), 5);
    task->personWaitBegan(20);
    auto record = task->finish(TaskState::stopped, "", std::nullopt, 21, false);
    // The closed wait gives 10 seconds and the open one 21 - 20 = 1, together 11000 ms.
    EXPECT_DOUBLE_EQ(record->timings.userMS, 11000) << "a card open at the seal counts too";
}

// The crop is tied to the look's id, so coordinates from look 9 are not applied to look 10.
TEST(TaskContext, ACropIsShownOnlyForItsOwnLook) {
    ManualClock clock;
    auto task = makeTask(clock);
    const ToviCore::Observation look{.id = 9};
    task->noteCrop(look, ToviCore::Rect{1, 2, 3, 4});
    EXPECT_EQ(task->shownCrop(look), (ToviCore::Rect{1, 2, 3, 4}));
    EXPECT_FALSE(task->shownCrop(ToviCore::Observation{.id = 10}));
}

// For the kind none the exact flag carries no meaning and is ignored in comparison; for pending it
// makes two values differ.
TEST(TaskContext, DocReadComparesExactOnlyWhereItIsCarried) {
    EXPECT_EQ(DocRead{}, (DocRead{DocRead::Kind::none, true}));
    EXPECT_NE(DocRead::pending(true), DocRead::pending(false));
    EXPECT_NE(DocRead::pending(true), DocRead::armed(true));
    ManualClock clock;
    auto task = makeTask(clock);
    task->setDocRead(DocRead::armed(true));
    EXPECT_EQ(task->docRead(), DocRead::armed(true));
}

// Taking a snapshot needs no finish: end and state stay empty, while steps and timings already
// show what has been added.
TEST(TaskContext, ASnapshotIsTheRecordSoFar) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->append(step(1));
    task->addAct(10);
    const TaskRecord now = task->snapshot();
    EXPECT_FALSE(now.ended);
    EXPECT_FALSE(now.state);
    EXPECT_EQ(now.steps.size(), 1u);
    EXPECT_EQ(now.timings.actMS, 10);
    EXPECT_EQ(now.id, task->id);
}

}  // namespace
}  // namespace ToviAgent
