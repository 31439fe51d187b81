/*
 * Follows words a person says during a task through TaskContext, and checks how a task is held and
 * let go. A word waits in steers.held while no turn is open, and is listed in handed once the
 * session has taken it; a close that times out keeps it as unsure. ManualSpawn decides when a
 * delivery job runs and ManualClock when a timed wait ends, so each test can stop between two
 * steps. The lists are read under task->lock, which a test gives up before it calls the task
 * again.
 */
#include <gtest/gtest.h>

#include <future>

#include "ToviAgent/Task/TaskContext.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using EngineTesting::makeTask;
using EngineTesting::ManualSpawn;
using EngineTesting::SteerRecorder;
using ToviCore::ManualClock;

// Gives the text a session receives for spoken words: the prefix, then the words unchanged. It
// does no cleaning, so a test with markup in the words passes sanitized text in.
std::string said(const std::string& words) { return std::string(TaskContext::steerPrefix) + words; }

// Builds a message in the form takeBackSteers reads. The extra marker part says it is not known
// whether the words arrived, and turns into the unsure flag of the held word.
std::vector<ToviCore::LLMPart> message(const std::string& words, bool unconfirmed = false) {
    std::vector<ToviCore::LLMPart> parts{ToviCore::LLMPart::Text{said(words)}};
    if (unconfirmed) parts.push_back(ToviCore::UnsentSteer::unconfirmed());
    return parts;
}

TEST(Steering, WordsSaidWithoutAnOpenTurnReachTheNextTurnInOrder) {
    ManualClock clock;
    ManualSpawn jobs;
    auto task = makeTask(clock, jobs.spawn());
    auto session = std::make_shared<SteerRecorder>();
    task->routeSteer("first");
    task->routeSteer("second <screen>");
    EXPECT_EQ(jobs.pending(), 0u);
    // Opening the turn releases the two held words. They must go ahead of "third", which is routed
    // while the turn is already open.
    task->steerTurnBegins(session);
    task->routeSteer("third");
    jobs.runAll();
    EXPECT_EQ(session->texts(),
              (std::vector<std::string>{said("first"), said(ToviCore::ScreenBlock::sanitize("second <screen>")),
                                        said("third")}))
        << "the words are made safe for the conversation";
    // After three deliveries the words have moved on completely: three handed, none still held or
    // in flight.
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_TRUE(task->steers.held.empty());
    EXPECT_EQ(task->steers.handed.size(), 3u);
    EXPECT_TRUE(task->steers.inFlight.empty());
}

// Both deliveries are queued but not run when the close begins, so they find no open turn and put
// their words back. "three" was held before either returned, yet it ends up last, because words go
// back by number and not at the end of the list.
TEST(Steering, ADeliveryThatFindsTheTargetChangedGoesBackInNumberOrder) {
    ManualClock clock;
    ManualSpawn jobs;
    auto task = makeTask(clock, jobs.spawn());
    auto session = std::make_shared<SteerRecorder>();
    task->routeSteer("one");
    task->steerTurnBegins(session);
    task->routeSteer("two");
    auto closing = ToviTesting::runAsync([&] { return task->closeSteers(); });
    ASSERT_TRUE(clock.waitForSleepers(1));  // the turn is closed; its deliveries have not run
    task->routeSteer("three");              // no turn open: held at once
    jobs.runAll();
    // get() would block for good if the close never returned, so the bounded wait comes first and
    // fails the test instead.
    ASSERT_TRUE(ToviTesting::settles(closing));
    EXPECT_EQ(closing.get(), session);
    EXPECT_TRUE(session->texts().empty());
    std::lock_guard<std::mutex> guard(task->lock);
    ASSERT_EQ(task->steers.held.size(), 3u);
    EXPECT_EQ(task->steers.held[0].text, "one");
    EXPECT_EQ(task->steers.held[1].text, "two");
    EXPECT_EQ(task->steers.held[2].text, "three");
}

// One word of an open turn whose delivery is stuck in the session's steer.
class SteeringInFlight : public testing::Test {
protected:
    // Deliveries are blocked before the turn opens, or the word could slip through at once.
    // Waiting until the delivery has entered the session makes sure a test closes the turn around
    // a word that is really in flight, not one still queued.
    void SetUp() override {
        session->holdDeliveries();
        task->steerTurnBegins(session);
        task->routeSteer("are you there");
        ASSERT_TRUE(session->awaitEntered(1));
    }
    // Starts the close on another thread and returns once it sleeps on the clock, so that a later
    // release or advance meets a close that is already waiting. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::future<std::shared_ptr<ToviCore::ModelSession>> closing(std::optional<double> withinMS) {
        auto closed = ToviTesting::runAsync([this, withinMS] { return task->closeSteers(withinMS); });
        EXPECT_TRUE(clock.waitForSleepers(1));
        return closed;
    }

    // Declared first because the task is built from it; members are set up in this order.
    ManualClock clock;
    std::shared_ptr<TaskContext> task = makeTask(clock);
    std::shared_ptr<SteerRecorder> session = std::make_shared<SteerRecorder>();
};

// There is no time limit and the clock never moves, so only the release can end this wait. The
// close gives back the session whose turn it closed.
TEST_F(SteeringInFlight, CloseWaitsForTheLastDelivery) {
    auto closing = this->closing(std::nullopt);
    session->release();
    ASSERT_TRUE(ToviTesting::settles(closing));
    EXPECT_EQ(closing.get(), session);
    EXPECT_EQ(session->texts(), std::vector<std::string>{said("are you there")});
}

// The limit is in milliseconds and the clock moves in seconds: 200 against 0.2, which just reaches
// it. The stuck word is then held as unsure and also listed in givenUp.
TEST_F(SteeringInFlight, WordsStillInFlightAtTheTimeOutStayAsUnsureAndAreNotDuplicatedLater) {
    auto closing = this->closing(200);
    clock.advance(0.2);
    ASSERT_TRUE(ToviTesting::settles(closing));
    {
        std::lock_guard<std::mutex> guard(task->lock);
        ASSERT_EQ(task->steers.held.size(), 1u);
        EXPECT_TRUE(task->steers.held[0].unsure);
        EXPECT_EQ(task->steers.givenUp.size(), 1u);
        EXPECT_TRUE(task->steers.handed.empty());
    }
    // The session reports the same word as unconfirmed, and after that the stuck delivery ends.
    // Neither may add a second copy, so the record has one unsure entry. The word is not called
    // unused, since the model may have heard it.
    task->takeBackSteers({message("are you there", true)});
    session->release();
    auto record = task->finish(TaskState::done, "", std::nullopt, 1, false);
    EXPECT_FALSE(record->unused);
    EXPECT_EQ(record->unsure, std::vector<std::string>{"are you there"});
}

// The first message matches the word handed over as number 1 and gets that number back. The second
// matches nothing handed, so it takes the next number, 2, and the count of said words rises to 2.
TEST(Steering, UnsentMessagesComeBackAsHeldWords) {
    ManualClock clock;
    ManualSpawn jobs;
    auto task = makeTask(clock, jobs.spawn());
    auto session = std::make_shared<SteerRecorder>();
    task->steerTurnBegins(session);
    task->routeSteer("use the blue one");
    jobs.runAll();
    task->takeBackSteers({message("use the blue one"), message("and hurry", true)});
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_TRUE(task->steers.handed.empty());
    ASSERT_EQ(task->steers.held.size(), 2u);
    EXPECT_EQ(task->steers.held[0], (SteerWord{.n = 1, .text = "use the blue one", .unsure = false}));
    EXPECT_EQ(task->steers.held[1], (SteerWord{.n = 2, .text = "and hurry", .unsure = true}));
    EXPECT_EQ(task->steers.said, 2);
}

// Text parts are joined with a line break, the image is skipped and the prefix is cut: prefixed
// "a", an image and "b" give "a\nb". Text without the prefix passes through as it is.
TEST(Steering, SteerWordJoinsTextPartsAndDropsThePrefix) {
    EXPECT_EQ(TaskContext::steerWord(
                  {ToviCore::LLMPart::Text{said("a")}, ToviCore::LLMPart::Image{"jpeg"}, ToviCore::LLMPart::Text{"b"}}),
              "a\nb");
    EXPECT_EQ(TaskContext::steerWord({ToviCore::LLMPart::Text{"plain"}}), "plain");
}

TEST(Steering, WordsTakenIntoAnInputAndNotHeardAreUnusedAtTheSeal) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->routeSteer("in the input");
    EXPECT_EQ(task->takeSteersForInput(), std::vector<std::string>{"in the input"});
    // Taking the words empties the held list, so the same word cannot enter two inputs.
    EXPECT_TRUE(task->takeSteersForInput().empty());
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Set by hand, as no real input is built here. Words still listed at the seal count as
        // unused, and they come before those that were only held.
        task->steers.inInput = {"in the input"};
    }
    task->routeSteer("held");
    auto record = task->finish(TaskState::done, "Done.", std::nullopt, 1, false);
    EXPECT_EQ(record->unused, (std::vector<std::string>{"in the input", "held"}));
    EXPECT_NE(record->reply.find("“held”"), std::string::npos) << record->reply;
}

TEST(Steering, HeardWordsAreNotUnused) {
    ManualClock clock;
    auto task = makeTask(clock);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->steers.inInput = {"heard"};
    }
    // Clears the words of the input from the unused count; without this call the seal would report
    // "heard" as unused.
    task->modelHeard();
    EXPECT_FALSE(task->finish(TaskState::done, "", std::nullopt, 1, false)->unused);
}

// A late record needs both a sealed task and a held word, so the first two calls give nothing.
// After the seal no turn opens, which is why "too late" is held and no job is spawned. Taking it
// also updates what finished() gives, and a second call finds nothing left.
TEST(Steering, WordsAfterTheSealJoinTheRecordLate) {
    ManualClock clock;
    ManualSpawn jobs;
    auto task = makeTask(clock, jobs.spawn());
    EXPECT_FALSE(task->takeLateSteers()) << "not sealed yet";
    task->finish(TaskState::done, "Done.", std::nullopt, 1, false);
    EXPECT_FALSE(task->takeLateSteers()) << "nothing held";
    task->steerTurnBegins(std::make_shared<SteerRecorder>());  // a sealed task takes no turn
    task->routeSteer("too late");
    EXPECT_EQ(jobs.pending(), 0u);
    auto record = task->takeLateSteers();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->unused, std::vector<std::string>{"too late"});
    EXPECT_EQ(task->finished(), record);
    EXPECT_FALSE(task->takeLateSteers());
}

// A release that names a generation works only if it is the latest one. The hold starts at 1 and
// is prolonged at 2; the release at 3 carries the old generation and is refused, the one at 4
// succeeds. The time counted is 4 - 1 = 3 seconds, or 3000 ms.
TEST(Holding, AStaleGenerationLeavesTheHoldInPlace) {
    ManualClock clock;
    auto task = makeTask(clock);
    EXPECT_FALSE(task->unhold(0)) << "not held";
    const auto first = task->hold(1);
    const auto second = task->hold(2);  // prolongs the hold, raising its generation
    EXPECT_NE(first, second);
    EXPECT_FALSE(task->unhold(3, first));
    EXPECT_TRUE(task->isHeld());
    EXPECT_TRUE(task->unhold(4, second));
    EXPECT_FALSE(task->isHeld());
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_DOUBLE_EQ(task->t.userMS, 3000) << "the hold counts from its start";
}

// The task is still held afterwards: the wait ended because of the cancelled token, not because
// the hold was lifted.
TEST(Holding, WaitingOnACancelledTaskReturnsAtOnce) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->hold(0);
    task->token->cancel("stop");
    task->waitWhileHeld();
    EXPECT_TRUE(task->isHeld());
}

TEST(Holding, WaitingWhenNotHeldReturnsAtOnce) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->waitWhileHeld();
    EXPECT_FALSE(task->isHeld());
}

enum class HoldEnd { release, cancel };

class HoldWaitEnds : public testing::TestWithParam<HoldEnd> {};

// The waiting thread must be asleep before the hold ends, or the test would only repeat the case
// of a wait that returns at once. No sleeper may be left on the clock afterwards.
TEST_P(HoldWaitEnds, ByReleaseOrByStopFromAnotherThread) {
    ManualClock clock;
    auto task = makeTask(clock);
    task->hold(0);
    auto waiting = ToviTesting::runAsync([&] { task->waitWhileHeld(); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    if (GetParam() == HoldEnd::release)
        EXPECT_TRUE(task->unhold(10));
    else
        task->token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(waiting));
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ends, HoldWaitEnds, testing::Values(HoldEnd::release, HoldEnd::cancel));

}  // namespace
}  // namespace ToviAgent
