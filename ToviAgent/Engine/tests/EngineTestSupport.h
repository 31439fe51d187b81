/*
 * Builds engines for the tests of this namespace, all on one manual clock, so that time moves only
 * when a test advances it. A test sets whichever fixture members it needs, then calls makeEngine,
 * which hands them to AgentEngine::make and sends the engine's events into the shared log. Work
 * given to the queued spawn waits until the test runs it. After a task ends, recordOf fetches its
 * record for the checks.
 */
#pragma once
// The engine on a manual clock, over the task tests' stand-ins.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Task/tests/TaskTestSupport.h"

namespace ToviAgent::EngineTesting {

using TaskTesting::CountingActuator;
using TaskTesting::EventLog;
using TaskTesting::JoinedSpawn;
using TaskTesting::makeTask;
using TaskTesting::ManualSpawn;
using TaskTesting::SteerRecorder;

class AgentEngineTest : public testing::Test {
protected:
    std::shared_ptr<AgentEngine> makeEngine(EngineSettings settings = {}, ToviCore::Waits::Spawn spawn = {}) {
        auto made = AgentEngine::make({.backend = backend,
                                       .perceiver = perceiver,
                                       .actuator = actuator,
                                       .settler = settler,
                                       .gate = gate,
                                       .memory = memory,
                                       .settings = std::move(settings),
                                       .lessons = lessons,
                                       .clock = clock,
                                       .sleeper = sleeper ? *sleeper : clock,
                                       .wall = clock,
                                       .spawn = std::move(spawn)});
        // Attached before the engine is handed out, so the log holds the first task's start event
        // as well.
        made->setOnEvent(events.handler());
        return made;
    }
    // Waits for the task's record, released once its end events are out.
    static TaskRecord recordOf(const std::shared_ptr<TaskContext>& task) {
        // The lambda holds its own copy of the pointer, so the task lives as long as the thread
        // that waits on it.
        auto waiting = ToviTesting::runAsync([task] { return task->wait()->wait(); });
        EXPECT_TRUE(ToviTesting::settles(waiting));
        return waiting.get();
    }
    // With these settings begin queues no job, which is why a test can expect jobs.pending() to be
    // 0 until something is held.
    static EngineSettings noCeiling() {
        EngineSettings settings;
        settings.maxSeconds = 0;
        return settings;
    }

    // Declared first because the memory store's initializer uses it, and because members are
    // destroyed in reverse order, which keeps the clock alive for the stores and events below. Its
    // start, 1000, shows up in the tests as the time stamp of carried approaches.
    ToviCore::ManualClock clock{1000};
    std::shared_ptr<CountingActuator> actuator = std::make_shared<CountingActuator>();
    std::shared_ptr<ToviCore::ModelBackend> backend;  // none unless a test gives one
    std::shared_ptr<ToviCore::Perceiver> perceiver;
    std::shared_ptr<ToviCore::Settler> settler;
    std::shared_ptr<ToviCore::ActionGate> gate;
    std::shared_ptr<MemoryStore> memory = std::make_shared<MemoryStore>(std::nullopt, false, clock);
    std::shared_ptr<LessonStore> lessons;  // none: the engine keeps its own in memory
    ToviCore::Sleeper* sleeper = nullptr;  // none: the engine sleeps on the clock
    EventLog events;
    ManualSpawn jobs;
};

}  // namespace ToviAgent::EngineTesting
