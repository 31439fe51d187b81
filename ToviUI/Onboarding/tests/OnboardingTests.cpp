/*
 * Drives the onboarding flow and the practice board against a model whose actions are recorded, so
 * a test can compare both the state shown and the calls made. The flow tests set the router's step
 * directly, even out of range. The practice tests hold the callbacks back and answer them by hand,
 * which lets them look at the board while an attempt is running, after a repeated answer and after
 * the board is gone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ToviUI/Onboarding/OnboardingFlow.h"
#include "ToviUI/Onboarding/PracticeBoard.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

using Onboarding = ViewFixture;

TEST_F(Onboarding, StepsAreClampedAndBackAndContinueComputeFromTheClampedStep) {
    OnboardingFlow flow(model, router);
    struct Row {
        std::int64_t stored;
        std::int64_t shown;
        bool back;
        std::string primary;
    };
    // The stored values -4 and 9 lie outside the range and must look just like steps 0 and 2.
    for (const Row& row : {Row{-4, 0, false, "Continue"}, Row{0, 0, false, "Continue"}, Row{1, 1, true, "Continue"},
                           Row{2, 2, true, "Start using Lanternfly"}, Row{9, 2, true, "Start using Lanternfly"}}) {
        router.onboardingStep.set(row.stored);
        EXPECT_EQ(flow.step(), row.shown) << row.stored;
        EXPECT_EQ(flow.showsBack(), row.back) << row.stored;
        EXPECT_EQ(flow.primaryTitle(), row.primary) << row.stored;
    }
    // Back starts from the step shown: 9 counts as 2, so the router gets 1, not 8. In the same way
    // Continue from -4 counts as 0 and writes 1, not -3.
    router.onboardingStep.set(9);
    flow.back();
    EXPECT_EQ(router.onboardingStep.get(), 1);
    EXPECT_FALSE(flow.forward());
    router.onboardingStep.set(-4);
    flow.primary();
    EXPECT_EQ(router.onboardingStep.get(), 1);
    EXPECT_TRUE(flow.forward());
    // Moving between steps calls nothing in the action table.
    EXPECT_TRUE(take().empty());
}

TEST_F(Onboarding, GoingToTheShownStepWritesNothing) {
    OnboardingFlow flow(model, router);
    int writes = 0;
    auto watch = router.onboardingStep.observe([&] { ++writes; });
    // The router already holds 0, so there is nothing to write. Of the two moves to 2 that follow,
    // only the first changes the value and reaches the observer.
    flow.go(0);
    EXPECT_EQ(writes, 0);
    flow.go(2);
    flow.go(2);
    EXPECT_EQ(writes, 1);
}

TEST_F(Onboarding, BothWaysOutCompleteAndLeaveTheStep) {
    OnboardingFlow flow(model, router);
    flow.appeared();
    flow.skip();
    // Leaving goes through the action alone. The flow itself does not reset or advance the stored
    // step, neither from the first step nor from the last.
    EXPECT_EQ(router.onboardingStep.get(), 0);
    router.onboardingStep.set(2);
    flow.primary();
    EXPECT_EQ(router.onboardingStep.get(), 2);
    EXPECT_EQ(take(), (std::vector<std::string>{"refreshPermissions", "completeOnboarding", "completeOnboarding"}));
}

TEST_F(Onboarding, Dots) {
    EXPECT_EQ(dotsAccessibilityLabel(1, 3), "Step 2 of 3");
    EXPECT_EQ(dotWidth(1, 1), 18);
    EXPECT_EQ(dotWidth(0, 1), 6);
}

// Replaces the practice action with one that logs the attempt and queues its callback, so nothing
// is answered until the test calls answer().
class Practice : public ViewFixture {
protected:
    Practice() {
        model.actions.modify([this](AppActions& actions) {
            actions.practice = [this](const std::string& text, std::optional<bool> expected,
                                      std::function<void(bool)> done) {
                // The log tells the three kinds of attempt apart: no expected answer is "guide",
                // true is "yes" and false is "no".
                calls.push_back(text + (expected ? (*expected ? " yes" : " no") : " guide"));
                pending.push_back(std::move(done));
            };
        });
    }
    // Answers the oldest attempt still waiting.
    void answer(bool ok) {
        // Taken off the queue before it is called, so an attempt started from within the callback
        // would be queued without disturbing this one.
        auto done = pending.front();
        pending.erase(pending.begin());
        done(ok);
    }
    std::vector<std::function<void(bool)>> pending;
};

TEST_F(Practice, TheScenarioRunsOnlyOnPassedChecks) {
    PracticeBoard board(model);
    EXPECT_EQ(board.draftText(), "Empty");
    board.rehearse(std::nullopt);
    board.rehearse(std::nullopt);  // one attempt at a time
    EXPECT_TRUE(board.working());
    // Two calls to rehearse() but one entry: the second was dropped, not queued for later.
    EXPECT_EQ(take(), (std::vector<std::string>{"Let’s meet by the fountain. guide"}));
    answer(false);
    EXPECT_FALSE(board.working());
    EXPECT_TRUE(board.failed());
    // A failed check leaves the phase where it was, so the same attempt can be made again, and the
    // next passed one clears the failure.
    EXPECT_EQ(board.phase(), PracticeDraft::Phase::guide);
    board.rehearse(std::nullopt);
    answer(true);
    EXPECT_FALSE(board.failed());
    EXPECT_EQ(board.phase(), PracticeDraft::Phase::review);
    EXPECT_EQ(PracticeBoard::reviewQuestion(), "Insert “Let’s meet by the fountain.” into the sample draft?");
    board.rehearse(true);
    answer(true);
    EXPECT_EQ(board.phase(), PracticeDraft::Phase::inserted);
    EXPECT_EQ(board.draftText(), "Let’s meet by the fountain.");
    EXPECT_EQ(board.phaseText(), "Text added to the sample. Nothing was sent.");
    board.startOver();
    EXPECT_EQ(board.phase(), PracticeDraft::Phase::guide);
    EXPECT_EQ(board.draftText(), "Empty");
}

TEST_F(Practice, AnswersOutsideTheReviewLeaveThePhase) {
    PracticeBoard board(model);
    // A No with no question open still runs and passes its check, but there is nothing for it to
    // decline, so the phase stays guide.
    board.rehearse(false);
    answer(true);
    EXPECT_EQ(board.phase(), PracticeDraft::Phase::guide);
    board.rehearse(std::nullopt);
    answer(true);
    board.rehearse(false);
    answer(true);
    EXPECT_EQ(board.phase(), PracticeDraft::Phase::declined);
    EXPECT_EQ(board.phaseText(), "Declined. The draft is still empty.");
    EXPECT_EQ(board.phaseSymbol(), "hand.raised");
    // Once declined, another guide attempt does not reopen the question; startOver() is the way
    // back.
    board.rehearse(std::nullopt);
    answer(true);
    EXPECT_EQ(board.phase(), PracticeDraft::Phase::declined);
}

// "Esc declines a question": the board's own question too, only while it
// shows and waits for the answer.
TEST_F(Practice, EscapeAnswersTheQuestionNoOnlyWhileItShows) {
    // The four flags set the scene before Escape, and taken is whether the board should use the
    // key. Each refusing row differs from the first in one flag.
    struct Case {
        const char* what;
        bool expanded;
        bool shown;
        bool onQuestion;
        bool running;
        bool taken;
    };
    const Case cases[] = {
        {"the question on screen", true, true, true, false, true},
        {"the board folded", false, true, true, false, false},
        {"another step of the first run", true, false, true, false, false},
        {"before the question (Guide)", true, true, false, false, false},
        {"while an attempt runs", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        PracticeBoard board(model);
        if (c.onQuestion) {
            board.rehearse(std::nullopt);
            answer(true);
        }
        // Leaves a Yes waiting for its answer, so the phase is still review and working_ alone
        // must refuse the key.
        if (c.running) board.rehearse(true);
        // Drops the calls made while setting the scene, so the next take() holds just what Escape
        // caused.
        take();
        board.expanded = c.expanded;
        EXPECT_EQ(board.escape(c.shown), c.taken) << c.what;
        EXPECT_EQ(take(),
                  c.taken ? std::vector<std::string>{"Let’s meet by the fountain. no"} : std::vector<std::string>{})
            << c.what;
        while (!pending.empty()) answer(true);
        // Read after the waiting answers have passed, because Escape only starts the No and the
        // phase follows its answer. A key refused during a running Yes must let that Yes finish as
        // inserted.
        EXPECT_EQ(board.phase(), c.taken        ? PracticeDraft::Phase::declined
                                 : c.running    ? PracticeDraft::Phase::inserted
                                 : c.onQuestion ? PracticeDraft::Phase::review
                                                : PracticeDraft::Phase::guide)
            << c.what;
    }
}

TEST_F(Practice, StartOverWaitsForTheAttempt) {
    PracticeBoard board(model);
    board.rehearse(std::nullopt);
    answer(false);
    board.rehearse(std::nullopt);
    board.startOver();
    // The failure is from the first attempt. It stays up because startOver() does nothing while
    // the second is running, and starting an attempt does not clear it either.
    EXPECT_TRUE(board.failed());
    answer(false);
    board.startOver();
    EXPECT_FALSE(board.failed());
}

TEST_F(Practice, ALateOrRepeatedAnswerIsIgnored) {
    std::function<void(bool)> kept;
    {
        PracticeBoard board(model);
        board.rehearse(std::nullopt);
        // Copied and left in the queue, so the callback can be called twice here and the next
        // attempt's is found at the back.
        kept = pending.front();
        kept(false);
        kept(true);  // a second answer of one attempt
        // Had the second answer counted, the failure would be cleared and the phase would be
        // review.
        EXPECT_TRUE(board.failed());
        EXPECT_EQ(board.phase(), PracticeDraft::Phase::guide);
        board.rehearse(std::nullopt);
        kept = pending.back();
    }
    // The callback holds a weak reference that no longer locks, so the call ends without touching
    // the destroyed board.
    kept(true);  // the board is gone
}

// Uses the action table a new model starts with. Its practice answers false before rehearse()
// returns, so the board ends up failed and ready again instead of waiting for good.
TEST(PracticeWithoutCoordinator, ACheckThatNeverRanIsNoPass) {
    auto scheduler = std::make_shared<ManualUIScheduler>();
    AppModel model(scheduler);
    PracticeBoard board(model);
    board.rehearse(std::nullopt);
    EXPECT_FALSE(board.working());
    EXPECT_TRUE(board.failed());
    EXPECT_EQ(board.phase(), PracticeDraft::Phase::guide);
}

}  // namespace
}  // namespace ToviUI
