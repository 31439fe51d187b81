/*
 * Drives a rule runner by hand, with no real time, sound or task involved. Each test makes a fresh
 * Runner, sets its gate and clock, reports a sound through heard, and then calls tick to play the
 * re-checks the runner asked for. What it did is read from the requests run, the notices told, the
 * sounds pending or in flight, and the book's flag for a running rule task. Two tables cover the
 * outcomes: one for the moment a sound is heard, one for a sound that is already waiting.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ToviKit/StandingRules/RuleRunner.h"
#include "ToviKit/StandingRules/tests/FakeEars.h"

namespace ToviKit {
namespace {

using RuleTesting::FakeEars;

// The runner over a book of a snap and a clap rule, with every callback
// the test's: its clock, gate and stop generation, the runs and notices
// written down, and the re-checks kept until the test runs them.
struct Runner {
    // The callbacks hold this object's address, so a Runner must stay where it was made and not be
    // copied or moved.
    Runner() {
        (void)book->set(SoundTrigger::snap, "press return");
        (void)book->set(SoundTrigger::clap, "hit send");
        runner = RuleRunner::make({
            .book = book,
            .clock = [this] { return now; },
            .gate = [this] { return gate; },
            .stopGeneration = [this] { return generation; },
            .lastAsked = [this] { return lastAsked; },
            .run =
                [this](const StandingRule& rule) {
                    // Written down even when the run is told to start nothing, so a test can count
                    // attempts.
                    runs.push_back(rule.request);
                    return runStarts;
                },
            .tell = [this](const std::string& text) { told.push_back(text); },
            .schedule =
                [this](double seconds, std::function<void()> action) {
                    // Each re-check is asked for a quarter second ahead, the same step tick takes
                    // by default. That step is exact in binary, so the limits in the tests are met
                    // without rounding.
                    EXPECT_EQ(seconds, 0.25);
                    checks.push_back(std::move(action));
                },
        });
    }
    // Moves the clock on and runs the re-check scheduled, if any.
    bool tick(double seconds = 0.25) {
        // The clock moves even when no re-check is kept and the answer is false.
        now += seconds;
        if (checks.empty()) return false;
        // Taken out of the list before it is called, because a re-check may schedule the next one,
        // and growing the list would move the function being run.
        auto check = std::move(checks.front());
        checks.erase(checks.begin());
        check();
        return true;
    }

    // The permission has to be granted, or set would refuse both rules. No clock is given to the
    // book, so its rule dates come from the system and have nothing to do with the test's clock.
    std::shared_ptr<SoundRuleBook> book = std::make_shared<SoundRuleBook>(SoundRuleBook::Parts{
        .ears = std::make_shared<FakeEars>(),
        .supported = {SoundTrigger::snap, SoundTrigger::clap},
        .microphone = [] { return ToviUI::UIPermissionState::granted; },
    });
    // A sound reported with age 0.2 was thus heard at 99.8.
    double now = 100;
    RuleGate gate = RuleGate::free();
    std::int64_t generation = 0;
    // Far enough back that no sound falls near a question unless a test says so.
    double lastAsked = -1000000;
    bool runStarts = true;
    std::vector<std::string> runs;
    std::vector<std::string> told;
    std::vector<std::function<void()>> checks;
    // Declared last so that it is destroyed first, while the fields its callbacks read still
    // exist.
    std::shared_ptr<RuleRunner> runner;
};

// One sound heard at time 100, and what should come of it. The times lastAsked and setAt are on
// the same clock; -1e6 puts them long before the sound.
struct HeardCase {
    const char* name;
    double ago;
    double lastAsked;
    double setAt;
    RuleGate gate;
    std::vector<std::string> runs;
    std::vector<std::string> told;
};

// The rows also fix which reason wins. Ages of 0.0001 are used as given, while zero and below are
// replaced. The sounds 0.5 s and 0.65 s after a question are ignored and those 0.85 s and 1 s
// after it run, so the margin lies between 0.65 and 0.85 s. In the blocked row the sound is inside
// that margin, yet the gate's reason is the one told.
TEST(RuleRunner, ASoundHeardByTheTable) {
    // Comparisons with it are false, so a plain test for more than 3 s would let it through; the
    // row makes sure it is refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string late = "Snap ignored: it was heard too late to act on.";
    const std::string asking = "Snap ignored: it came while Lanternfly was asking you something.";
    const std::string queued = "Snap heard: \u201Cpress return\u201D will run when Lanternfly is free.";
    const std::vector<HeardCase> cases = {
        {"free runs at once", 0.2, -1e6, -1e6, RuleGate::free(), {"press return"}, {}},
        {"exactly 3 s is acted on", 3.0, -1e6, -1e6, RuleGate::free(), {"press return"}, {}},
        {"3.01 s is too late", 3.01, -1e6, -1e6, RuleGate::free(), {}, {late}},
        {"not a number is too late", nan, -1e6, -1e6, RuleGate::free(), {}, {late}},
        {"infinity is too late", inf, -1e6, -1e6, RuleGate::free(), {}, {late}},
        // Taken as heard at 99.25 s.
        {"a negative age counts as 0.75 s", -5, 98.4, -1e6, RuleGate::free(), {"press return"}, {}},
        {"so it falls in the asking margin", -5, 98.6, -1e6, RuleGate::free(), {}, {asking}},
        {"as does an age of zero", 0, 98.6, -1e6, RuleGate::free(), {}, {asking}},
        {"before the rule was set",
         1.0,
         -1e6,
         99.5,
         RuleGate::free(),
         {},
         {"Snap ignored: it came before this rule was set."}},
        {"half a second after a card closed", 0.0001, 99.4999, -1e6, RuleGate::free(), {}, {asking}},
        {"a second after a card closed", 0.0001, 98.9999, -1e6, RuleGate::free(), {"press return"}, {}},
        {"blocked says why, asking margin or not",
         0.1,
         99.9,
         -1e6,
         RuleGate::blocked("the screen is locked"),
         {},
         {"Snap ignored: the screen is locked."}},
        {"busy waits", 0.1, -1e6, -1e6, RuleGate::busy(), {}, {queued}},
        {"speaking waits", 0.1, -1e6, -1e6, RuleGate::speaking(), {}, {queued}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runner r;
        r.gate = c.gate;
        r.lastAsked = c.lastAsked;
        r.runner->ruleSetAt = [&](const StandingRule&) { return c.setAt; };
        r.runner->heard(SoundTrigger::snap, c.ago);
        EXPECT_EQ(r.runs, c.runs);
        EXPECT_EQ(r.told, c.told);
        // The queued notice marks the rows that wait. They must leave one pending sound and one
        // re-check, and the others neither.
        const bool waits = c.told == std::vector<std::string>{queued};
        EXPECT_EQ(r.runner->pending().size(), waits ? 1u : 0u);
        EXPECT_EQ(r.checks.size(), waits ? 1u : 0u);
        // The run reported a start and no end was told, so the book must still count a rule's task
        // as running.
        EXPECT_EQ(r.book->ruleTaskActive(), !c.runs.empty());
    }
}

// A sound can still arrive just after its rule was removed, and the person should not get a notice
// about a rule they no longer have.
TEST(RuleRunner, ASoundWithoutARuleIsIgnoredSilently) {
    Runner r;
    (void)r.book->remove(SoundTrigger::snap);
    r.runner->heard(SoundTrigger::snap, 0.1);
    EXPECT_TRUE(r.runs.empty());
    EXPECT_TRUE(r.told.empty());
}

TEST(RuleRunner, InFlightUntilItsTaskEndsAndAStaleEntryGoesWhenTheAgentIsFree) {
    Runner r;
    r.runner->heard(SoundTrigger::snap, 0.1);
    ASSERT_EQ(r.runner->inFlight(), std::set<SoundTrigger>{SoundTrigger::snap});
    EXPECT_TRUE(r.book->ruleTaskActive());
    // Busy now stands for the rule's own task still running, so the second snap is refused and not
    // queued behind it.
    r.gate = RuleGate::busy();
    r.runner->heard(SoundTrigger::snap, 0.1);
    EXPECT_EQ(r.told.back(), "Snap ignored: Lanternfly is still doing \u201Cpress return\u201D.");
    EXPECT_TRUE(r.runner->pending().empty());
    // Its end was never told, and the agent is free again: it runs.
    r.gate = RuleGate::free();
    r.runner->heard(SoundTrigger::snap, 0.1);
    EXPECT_EQ(r.runs, (std::vector<std::string>{"press return", "press return"}));
    // The end clears the sound and opens the book to set and clear again.
    r.runner->ruleTaskEnded(SoundTrigger::snap);
    EXPECT_TRUE(r.runner->inFlight().empty());
    EXPECT_FALSE(r.book->ruleTaskActive());
}

// A run that starts nothing will have no end to report. If it stayed in flight, the book would go
// on refusing changes for a task that does not exist.
TEST(RuleRunner, ARunThatStartsNothingLeavesNothingInFlight) {
    Runner r;
    r.runStarts = false;
    r.runner->heard(SoundTrigger::snap, 0.1);
    r.runner->heard(SoundTrigger::snap, 0.1);
    EXPECT_EQ(r.runs.size(), 2u);
    EXPECT_TRUE(r.runner->inFlight().empty());
    EXPECT_FALSE(r.book->ruleTaskActive());
    EXPECT_TRUE(r.told.empty());
}

TEST(RuleRunner, TwoSnapsWhileBusyQueueOnceAndRunWhenFree) {
    Runner r;
    r.gate = RuleGate::busy();
    r.runner->heard(SoundTrigger::snap, 0.1);
    r.runner->heard(SoundTrigger::snap, 0.1);
    // The second snap adds no notice and no second re-check, since one is already waiting for the
    // same rule.
    EXPECT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.checks.size(), 1u);
    // Still busy, so this re-check runs nothing and schedules the next, which the following tick
    // needs.
    ASSERT_TRUE(r.tick());
    EXPECT_TRUE(r.runs.empty());
    r.gate = RuleGate::free();
    ASSERT_TRUE(r.tick());
    EXPECT_EQ(r.runs, std::vector<std::string>{"press return"});
    EXPECT_TRUE(r.checks.empty()) << "nothing waits, nothing is rescheduled";
}

// Something that happens while a snap waits behind a busy gate, the gate from then on, and the
// notice that should end the wait.
struct DropCase {
    const char* name;
    std::function<void(Runner&)> meanwhile;
    RuleGate gate;
    int ticks;  // re-checks until it goes
    std::string told;
};

// The removed rule is tried with a free gate, so the rule must be looked up before anything is
// run. Setting the same text again counts as a change too, as the book gives it a new id. The busy
// limit is counted from the queueing at 100, not from the sound at 99.9: the 60th re-check, at
// 115, is exactly 15 s on and still waits, and the 61st, at 115.25, drops it.
TEST(RuleRunner, AWaitingSoundIsDroppedByTheTable) {
    const std::vector<DropCase> cases = {
        {"a stop", [](Runner& r) { r.generation += 1; }, RuleGate::busy(), 1, "Snap ignored: Lanternfly was stopped."},
        {"its rule changed", [](Runner& r) { (void)r.book->set(SoundTrigger::snap, "hit send"); }, RuleGate::busy(), 1,
         "Snap ignored: its rule changed."},
        {"its rule set again", [](Runner& r) { (void)r.book->set(SoundTrigger::snap, "press return"); },
         RuleGate::busy(), 1, "Snap ignored: its rule changed."},
        {"its rule removed", [](Runner& r) { (void)r.book->remove(SoundTrigger::snap); }, RuleGate::free(), 1,
         "Snap ignored: its rule changed."},
        // 15 s are 60 re-checks; the 61st finds it waited too long.
        {"busy too long", [](Runner&) {}, RuleGate::busy(), 61, "Snap ignored: Lanternfly was busy for too long."},
        // Speaking is first seen at the first re-check; over 4 s after it is the 18th.
        {"talking too long", [](Runner&) {}, RuleGate::speaking(), 18, "Snap ignored: you were talking to Lanternfly."},
        {"blocked meanwhile", [](Runner&) {}, RuleGate::blocked("answer the question first"), 1,
         "Snap ignored: answer the question first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runner r;
        r.gate = RuleGate::busy();
        r.runner->heard(SoundTrigger::snap, 0.1);
        // The queued notice is removed so that the loop below stops at the first new one.
        r.told.clear();
        c.meanwhile(r);
        r.gate = c.gate;
        // The loop also stops when no re-check is left, so a sound that vanished without a notice
        // fails the test and does not hang it.
        int ticks = 0;
        while (r.told.empty() && r.tick()) ++ticks;
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(r.told, std::vector<std::string>{c.told});
        EXPECT_TRUE(r.runner->pending().empty());
        EXPECT_TRUE(r.runs.empty());
    }
}

// The busy re-check at 104 ends the first stretch of talking. The next starts at 104.25, is
// exactly 4 s long at 108.25 and still allowed, and goes over at 108.5.
TEST(RuleRunner, APauseInSpeakingStartsTheCountAgain) {
    Runner r;
    r.gate = RuleGate::speaking();
    r.runner->heard(SoundTrigger::snap, 0.1);
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(r.tick());  // 3.75 s of talking
    r.gate = RuleGate::busy();
    ASSERT_TRUE(r.tick());
    r.gate = RuleGate::speaking();
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(r.tick());  // 4 s again, since the pause
    // The one notice is that the sound was queued.
    EXPECT_EQ(r.told.size(), 1u) << "still waiting";
    ASSERT_TRUE(r.tick());
    EXPECT_EQ(r.told.back(), "Snap ignored: you were talking to Lanternfly.");
}

// The gate stays free after the clap's request has started, so it is the runner itself that must
// stop at one start per re-check and schedule another for the snap.
TEST(RuleRunner, OfTwoWaitingOnlyTheEarlierStartsAtOneCheck) {
    Runner r;
    r.gate = RuleGate::busy();
    r.runner->heard(SoundTrigger::clap, 0.1);
    r.now += 0.1;
    r.runner->heard(SoundTrigger::snap, 0.1);
    r.gate = RuleGate::free();
    ASSERT_TRUE(r.tick());
    EXPECT_EQ(r.runs, std::vector<std::string>{"hit send"});
    EXPECT_EQ(r.runner->pending().size(), 1u);
    ASSERT_TRUE(r.tick());
    EXPECT_EQ(r.runs, (std::vector<std::string>{"hit send", "press return"}));
}

TEST(RuleRunner, ACardDropsEveryWaitingSound) {
    Runner r;
    // With nothing waiting, a card gives no notice.
    r.runner->cardChanged();
    EXPECT_TRUE(r.told.empty());
    r.gate = RuleGate::speaking();
    r.runner->heard(SoundTrigger::snap, 0.1);
    r.runner->heard(SoundTrigger::clap, 0.1);
    r.told.clear();
    r.runner->cardChanged();
    EXPECT_EQ(r.told, (std::vector<std::string>{"Snap ignored: Lanternfly asked you something.",
                                                "Clap ignored: Lanternfly asked you something."}));
    // A re-check scheduled earlier may still be kept. Whether one is does not matter, so the
    // result of the tick is ignored; it only must not run anything.
    EXPECT_TRUE(r.runner->pending().empty());
    (void)r.tick();
    EXPECT_TRUE(r.runs.empty());
}

TEST(RuleRunner, AReCheckAfterTheRunnerIsGoneDoesNothing) {
    Runner r;
    r.gate = RuleGate::busy();
    r.runner->heard(SoundTrigger::snap, 0.1);
    ASSERT_EQ(r.checks.size(), 1u);
    // The kept re-check must not hold the runner alive. If it did, the free gate set next would
    // let the snap run.
    r.runner.reset();
    r.gate = RuleGate::free();
    // True shows that a re-check was really called, so the empty list of runs means something.
    EXPECT_TRUE(r.tick());
    EXPECT_TRUE(r.runs.empty());
}

// The capitalised words that open the runner's notices.
TEST(RuleRunner, SoundWords) {
    EXPECT_EQ(RuleRunner::soundWord(SoundTrigger::snap), "Snap");
    EXPECT_EQ(RuleRunner::soundWord(SoundTrigger::clap), "Clap");
    EXPECT_EQ(RuleRunner::soundWord(SoundTrigger::whistle), "Whistle");
    EXPECT_EQ(RuleRunner::soundWord(SoundTrigger::knock), "Knock");
}

}  // namespace
}  // namespace ToviKit
