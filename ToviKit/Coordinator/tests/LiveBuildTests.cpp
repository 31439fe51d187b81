#include <gtest/gtest.h>

#include <atomic>

#include "ToviKit/Coordinator/tests/LiveRound.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveRound;

TEST(CoordinatorLive, BuildsStoresAsTheAppKeepsThem) {
    LiveRound round(nullptr);
    auto* system = round.coordinator->system();
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->auditLog()->includeText());
    EXPECT_EQ(system->auditLog()->maxBytes(), 5 * 1024 * 1024);
    EXPECT_EQ(system->historyStore()->cap(), 500);
    EXPECT_FALSE(round.coordinator->started()) << "nothing runs before start()";
}

// Twice in one process: each round starts, runs a task and shuts down, and
// nothing of the first (hot keys, stores, jobs) is left for the second.
TEST(CoordinatorLive, StartATaskAndShutdownTwiceInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto script = libraryScript("settings", "set the output volume to 80");
        ASSERT_TRUE(script);
        LiveRound live(scriptedModel(*script));
        live.coordinator->start();
        live.main.runUntilIdle();
        EXPECT_TRUE(live.coordinator->started());
        EXPECT_TRUE(live.model->shortcutProblems.get().empty()) << "the hot keys are free again";

        const auto record = live.ask("set the output volume to 80");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->state, ToviAgent::TaskState::done);
        live.coordinator->shutdown();
        EXPECT_EQ(live.coordinator->jobsInFlight(), 0u);
        const auto kept = live.coordinator->system()->historyStore()->list();
        ASSERT_EQ(kept.size(), 1u) << "only this round's task";
        EXPECT_EQ(kept.front().text, "set the output volume to 80");
    }
}

TEST(CoordinatorLive, ThePracticeActionRunsALessonAndSaysHowItWent) {
    LiveRound round(nullptr);
    std::optional<bool> passed;
    round.model->actions.get().practice("Hello from the practice.", true, [&](bool ok) { passed = ok; });
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return passed.has_value();
    }));
    EXPECT_TRUE(*passed);
    EXPECT_TRUE(round.model->tasks().empty()) << "a practice is no task of the person's";
}

// The coordinator shut down and let go while a task is at each phase, the
// question to the person included (answered by the shutdown): it returns
// once nothing it started runs, and no event comes after it is gone.
TEST(CoordinatorLive, DestroyedAtEachPhaseOfATask) {
    const std::string request = "write an email to ana@example.com saying the report is ready";
    const auto script = libraryScript("mail", request);
    ASSERT_TRUE(script);
    using ToviAgent::Phase;
    for (const Phase at : {Phase::observing, Phase::thinking, Phase::acting, Phase::settling, Phase::waitingForUser}) {
        SCOPED_TRACE(ToviAgent::rawValue(at));
        std::atomic<bool> reached{false};
        std::atomic<bool> gone{false};
        std::atomic<int> lateEvents{0};
        auto round = std::make_unique<LiveRound>(
            scriptedModel(*script),
            [&](const ToviAgent::AgentEvent& event) {
                if (gone) ++lateEvents;
                if (const auto* p = std::get_if<ToviAgent::AgentEvent::PhaseChanged>(&event.value); p && p->phase == at)
                    reached = true;
            },
            "mail");
        (void)round->coordinator->handle(request, Coordinator::Source::typed);
        ASSERT_TRUE(ToviTesting::eventually([&] {
            round->main.runUntilIdle();
            return reached.load();
        })) << "the task never got there";
        round->coordinator->shutdown();
        EXPECT_EQ(round->coordinator->jobsInFlight(), 0u);
        round->coordinator.reset();
        gone = true;
        round.reset();
        EXPECT_EQ(lateEvents.load(), 0) << "an event came after the coordinator was gone";
    }
}

}  // namespace
}  // namespace ToviKit
