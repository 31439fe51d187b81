#pragma once
// Small stand-ins the tests of a task's work share: a session that records
// the steering it gets (and can hold a delivery until released), spawns whose
// jobs run when the test says so or on joined threads, a task on a manual
// clock, an actuator that counts performs and releases, and the app's view of
// the events.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent::TaskTesting {

class SteerRecorder : public ToviCore::ModelSession {
public:
    std::string label() const override { return "recorder"; }
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>&, const EventHandler&, const ToolHandler&,
                              const std::shared_ptr<ToviCore::CancelToken>&) override {
        return {};
    }
    void steer(const std::vector<ToviCore::LLMPart>& parts) override {
        std::unique_lock<std::mutex> guard(lock_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return !holding_; });
        for (const auto& part : parts)
            if (const auto* text = std::get_if<ToviCore::LLMPart::Text>(&part.value)) texts_.push_back(text->text);
    }
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override {}
    void close() override {}

    // While held, steer blocks until release().
    void holdDeliveries() {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = false;
        changed_.notify_all();
    }
    [[nodiscard]] bool awaitEntered(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] { return entered_ >= count; });
    }
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> guard(lock_);
        return texts_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    int entered_ = 0;
    std::vector<std::string> texts_;
};

// Jobs wait until run() or runAll(); the test decides when deliveries happen.
class ManualSpawn {
public:
    ToviCore::Waits::Spawn spawn() {
        return [this](std::function<void()> job) {
            std::lock_guard<std::mutex> guard(lock_);
            jobs_.push_back(std::move(job));
        };
    }
    bool runOne() {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (jobs_.empty()) return false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }
    void runAll() {
        while (runOne()) {}
    }
    std::size_t pending() const {
        std::lock_guard<std::mutex> guard(lock_);
        return jobs_.size();
    }

private:
    mutable std::mutex lock_;
    std::deque<std::function<void()>> jobs_;
};

// Each job on a thread of its own, every one joined (also those started by
// jobs) before the spawn goes, so that no work outlives the test's clock.
class JoinedSpawn {
public:
    JoinedSpawn() = default;
    JoinedSpawn(const JoinedSpawn&) = delete;
    JoinedSpawn& operator=(const JoinedSpawn&) = delete;
    ~JoinedSpawn() { joinAll(); }

    ToviCore::Waits::Spawn spawn() {
        return [this](std::function<void()> job) {
            std::lock_guard<std::mutex> guard(lock_);
            threads_.emplace_back(std::move(job));
        };
    }
    void joinAll() {
        for (;;) {
            std::vector<std::thread> started;
            {
                std::lock_guard<std::mutex> guard(lock_);
                started.swap(threads_);
            }
            if (started.empty()) return;
            for (auto& thread : started) thread.join();
        }
    }

private:
    std::mutex lock_;
    std::vector<std::thread> threads_;
};

inline std::shared_ptr<TaskContext> makeTask(ToviCore::ManualClock& clock, ToviCore::Waits::Spawn spawn = {},
                                             std::string text = "open the report") {
    return TaskContext::make({.text = std::move(text),
                              .kind = "model",
                              .t0 = clock.now(),
                              .clock = clock,
                              .sleeper = clock,
                              .wall = clock,
                              .spawn = std::move(spawn)});
}

// Answers every action with `answer` (a failure unless set before the engine
// runs), after running `during` when one is given.
class CountingActuator : public ToviCore::Actuator {
public:
    ToviCore::ActionResult perform(const ToviCore::Action& action, const ToviCore::Observation*,
                                   const ToviCore::ScreenWindow*,
                                   const std::shared_ptr<ToviCore::CancelToken>&) override {
        ++performs;
        if (onAction) onAction(action);
        if (during) during();
        return answer;
    }
    void releaseAll() override { ++releases; }
    ToviCore::ActionResult answer = ToviCore::ActionResult::failure("not here", "none");
    std::function<void()> during;
    std::function<void(const ToviCore::Action&)> onAction;  // sees each action first; may set `answer`
    std::atomic<int> performs{0};
    std::atomic<int> releases{0};
};

// What the app saw: one line per event, "<kind>:<task text>" where it names a task.
class EventLog {
public:
    AgentEventHandler handler() {
        return [this](const AgentEvent& event) {
            std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(line(event));
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    static std::string line(const AgentEvent& event) {
        if (const auto* e = std::get_if<AgentEvent::TaskStarted>(&event.value)) return "started:" + e->record.text;
        if (const auto* e = std::get_if<AgentEvent::TaskFinished>(&event.value)) return "finished:" + e->record.text;
        if (const auto* e = std::get_if<AgentEvent::PhaseChanged>(&event.value)) return "phase:" + rawValue(e->phase);
        if (const auto* e = std::get_if<AgentEvent::StepFinished>(&event.value)) return "step:" + e->step.summary;
        if (const auto* e = std::get_if<AgentEvent::UnusedWords>(&event.value))
            return "unused:" + ToviPlatform::Text::joined(e->record.unused.value_or(std::vector<std::string>{}), ",");
        return "other";
    }
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace ToviAgent::TaskTesting
