/*
 * Checks which failed approaches TaskLearning carries from one task to later ones, and for how
 * long it names them. keep() reads them from the task's ledger, note() names them for a given
 * conversation and time, and forget() drops them. The fixture's clock stands at 1000, from which
 * the ages in these tests are counted.
 */
#include "ToviAgent/Engine/TaskLearning.h"

#include <gtest/gtest.h>

#include "ToviCore/Runtime/Clock.h"

namespace ToviAgent {
namespace {

// The id doubles as the attempt's key, which is what carried() shows later.
TriedLedger::Entry failed(std::string id) {
    TriedLedger::Entry entry{.id = id, .tries = 2, .last = TriedLedger::Failed{.message = "no"}};
    entry.attempt.key = id;
    entry.attempt.kept = "click " + id;
    return entry;
}

class TaskLearningTest : public ::testing::Test {
protected:
    // A task of conversation `gen` whose ledger holds one approach that failed.
    std::shared_ptr<TaskContext> taskThatFailed(std::int64_t gen) {
        auto task = TaskContext::make(
            {.text = "do it", .kind = "model", .t0 = clock.now(), .clock = clock, .sleeper = clock, .wall = clock});
        task->tried([](TriedLedger& ledger) { ledger.entries = {failed("a")}; });
        task->conversationGen = gen;
        return task;
    }

    // Must stay above learning, which is built from it.
    ToviCore::ManualClock clock{1000};
    TaskLearning learning{std::make_shared<LessonStore>(std::nullopt, false, clock), clock, clock};
};

TEST_F(TaskLearningTest, WhatIsCarriedFromASealedTask) {
    struct Case {
        const char* name;
        std::int64_t taskGen;
        bool recordTries;
        std::size_t carried;
    };
    // The conversation now is 2. Only the task of generation 2 with its tries recorded is carried;
    // failing either condition leaves nothing.
    for (const Case& c : {Case{"the conversation now", 2, true, 1}, Case{"an earlier conversation", 1, true, 0},
                          Case{"tries not recorded", 2, false, 0}}) {
        // Made anew for each case, so that nothing carried by an earlier one is counted.
        TaskLearning fresh{std::make_shared<LessonStore>(std::nullopt, false, clock), clock, clock};
        fresh.keep(
            *taskThatFailed(c.taskGen),
            {.state = TaskState::failed, .conversation = 2, .recordTries = c.recordTries, .learnLessons = false});
        ASSERT_EQ(fresh.carried().size(), c.carried) << c.name;
        if (c.carried) {
            EXPECT_EQ(fresh.carried()[0].key, "a") << c.name;
            EXPECT_EQ(fresh.carried()[0].words, "failed") << c.name;
            EXPECT_EQ(fresh.carried()[0].at, 1000) << c.name;
        }
    }
}

TEST_F(TaskLearningTest, ACarriedApproachIsNamedThreeTimesThenDropped) {
    // The task's generation and the conversation are both 0, since a mismatch would carry nothing.
    learning.keep(*taskThatFailed(0), {.state = TaskState::failed, .conversation = 0, .learnLessons = false});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(learning.note(0, 1000)) << i;
    // The third naming used the approach up, so the fourth call has nothing to say and the list is
    // empty.
    EXPECT_FALSE(learning.note(0, 1000));
    EXPECT_TRUE(learning.carried().empty());
}

TEST_F(TaskLearningTest, ANoteLeavesOutWhatIsStaleOrOfAnotherConversation) {
    struct Case {
        const char* name;
        std::int64_t conversation;
        double at;
        bool named;
    };
    // The age limit itself is already too old: one second short of carriedSeconds is named,
    // exactly carriedSeconds is not.
    for (const Case& c : {Case{"fresh", 0, 1000 + TaskLearning::carriedSeconds - 1, true},
                          Case{"fifteen minutes on", 0, 1000 + TaskLearning::carriedSeconds, false},
                          Case{"another conversation", 1, 1000, false}}) {
        TaskLearning fresh{std::make_shared<LessonStore>(std::nullopt, false, clock), clock, clock};
        fresh.keep(*taskThatFailed(0), {.state = TaskState::failed, .conversation = 0, .learnLessons = false});
        EXPECT_EQ(fresh.note(c.conversation, c.at).has_value(), c.named) << c.name;
    }
}

TEST_F(TaskLearningTest, ANewConversationForgetsWhatWasCarried) {
    learning.keep(*taskThatFailed(0), {.state = TaskState::failed, .conversation = 0, .learnLessons = false});
    ASSERT_EQ(learning.carried().size(), 1u);
    // The approach had not been named yet, so it is this call and not the naming limit that
    // empties the list.
    learning.forget();
    EXPECT_TRUE(learning.carried().empty());
    EXPECT_FALSE(learning.note(0, 1000));
}

}  // namespace
}  // namespace ToviAgent
