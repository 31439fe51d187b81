#pragma once
// A step runner on a manual clock over small fakes: a gate with a set
// verdict, a person who answers after a set time, the counting actuator, a
// perceiver that hands out one look, and the events in the order they came.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviAgent/Steps/StepRunner.h"
#include "ToviAgent/Task/tests/TaskTestSupport.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent::StepTesting {

class SetGate : public ToviCore::ActionGate {
public:
    ToviCore::GateVerdict assess(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                 const std::string& task) override {
        ++asked;
        lastTask = task;
        lastView = observation ? std::optional(*observation) : std::nullopt;
        if (onAssess) onAssess(action);
        return verdict;
    }
    void stepEnded(const ToviCore::Action& action, bool asked, ToviCore::StepEnd end) override {
        ended.push_back({.action = action.name(), .asked = asked, .end = end});
    }
    struct Ended {
        std::string action;
        bool asked = false;
        ToviCore::StepEnd end = ToviCore::StepEnd::succeeded;
        bool operator==(const Ended&) const = default;
    };
    ToviCore::GateVerdict verdict = ToviCore::GateVerdict::allow();
    std::function<void(const ToviCore::Action&)> onAssess;
    std::vector<Ended> ended;
    int asked = 0;
    std::string lastTask;
    std::optional<ToviCore::Observation> lastView;
};

// Answers after `seconds` of the test's clock; `during` runs while the card is open.
class TimedPerson : public ToviCore::UserLink {
public:
    explicit TimedPerson(ToviCore::ManualClock& clock) : clock_(clock) {}
    bool confirm(const ToviCore::ConfirmRequest& request, const std::shared_ptr<ToviCore::CancelToken>&) override {
        asked.push_back(request);
        clock_.advance(seconds);
        if (during) during();
        return yes;
    }
    std::optional<std::string> ask(const std::string& question,
                                   const std::shared_ptr<ToviCore::CancelToken>&) override {
        questions.push_back(question);
        clock_.advance(seconds);
        if (during) during();
        if (!answer) return std::nullopt;
        return answer->text;
    }
    std::optional<ToviCore::UserAnswer> askDetailed(const std::string& question,
                                                    const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        if (!ask(question, cancel)) return std::nullopt;
        return answer;
    }
    void say(const std::string& sentence) override { said.push_back(sentence); }

    double seconds = 0;
    bool yes = true;
    std::optional<ToviCore::UserAnswer> answer;
    std::function<void()> during;
    std::vector<ToviCore::ConfirmRequest> asked;
    std::vector<std::string> questions;
    std::vector<std::string> said;

private:
    ToviCore::ManualClock& clock_;
};

class OneLook : public ToviCore::Perceiver {
public:
    ToviCore::Observation observe(const ToviCore::ObserveOptions& options) override {
        ++looks;
        lastOptions = options;
        return look;
    }
    ToviCore::Observation look;
    int looks = 0;
    ToviCore::ObserveOptions lastOptions;
};

class StepTest : public StoreTest::StoreFolderTest {
protected:
    void SetUp() override {
        StoreFolderTest::SetUp();
        audit = std::make_shared<AuditLog>(dir, false, AuditLog::defaultMaxBytes, clock);
    }
    void TearDown() override {
        audit->flush();  // its lines are written before the folder goes
        StoreFolderTest::TearDown();
    }

    StepRunner& runner() {
        if (!runner_) {
            runner_ = std::make_unique<StepRunner>(StepRunner::Parts{
                .gate = gate,
                .user = person,
                .actuator = actuator,
                .perceiver = perceiver,
                .memory = memory,
                .clock = clock,
                .sleeper = clock,
                .settings = [this] { return settings; },
                .markAction = [this] { ++marks; },
                .emit = [this](const AgentEvent& e, const StepRunner::TaskPtr&) { note(e); },
                .enqueue = [this](const AgentEvent& e, const StepRunner::TaskPtr&) { note(e); },
                .phase = [this](Phase p, const StepRunner::TaskPtr&) { note(AgentEvent::phase(p)); },
                .audit = [this] { return audit; },
                .camera = [this] { return camera; },
                .rules = [this] { return rules; },
                .workflowLook =
                    [this](const StepRunner::TaskPtr&, bool clinical, const std::set<std::string>& readback) {
                        lookAsked.push_back({clinical, readback});
                        return workflowLook;
                    },
            });
        }
        return *runner_;
    }
    StepOutcome run(const ToviCore::Action& action, const StepCall& call = {}) {
        return runner().execute(action, task, call);
    }
    void show(ToviCore::Observation look) {
        task->setCurrent(std::make_shared<const ToviCore::Observation>(std::move(look)));
    }
    // Events as "<kind>" or "phase(<phase>)", in the order they came.
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(eventLock);
        return lines;
    }

    ToviCore::ManualClock clock{1000};
    std::shared_ptr<TaskContext> task = TaskTesting::makeTask(clock);
    std::shared_ptr<SetGate> gate = std::make_shared<SetGate>();
    std::shared_ptr<TimedPerson> person = std::make_shared<TimedPerson>(clock);
    std::shared_ptr<TaskTesting::CountingActuator> actuator = std::make_shared<TaskTesting::CountingActuator>();
    std::shared_ptr<OneLook> perceiver = std::make_shared<OneLook>();
    std::shared_ptr<MemoryStore> memory = std::make_shared<MemoryStore>(std::nullopt, false, clock);
    std::shared_ptr<AuditLog> audit;
    std::shared_ptr<ToviCore::CameraEye> camera;
    std::shared_ptr<ToviCore::RuleBook> rules;
    EngineSettings settings;
    int marks = 0;
    Look workflowLook;                                              // the fresh look between replayed or clinical steps
    std::vector<std::pair<bool, std::set<std::string>>> lookAsked;  // its clinical flag and read-back labels

private:
    void note(const AgentEvent& event) {
        std::string line = "other";
        if (const auto* p = std::get_if<AgentEvent::PhaseChanged>(&event.value))
            line = "phase(" + rawValue(p->phase) + ")";
        if (std::holds_alternative<AgentEvent::Confirming>(event.value)) line = "confirming";
        if (std::holds_alternative<AgentEvent::StepStarted>(event.value)) line = "stepStarted";
        if (std::holds_alternative<AgentEvent::StepFinished>(event.value)) line = "stepFinished";
        if (std::holds_alternative<AgentEvent::CameraPicture>(event.value)) line = "cameraPicture";
        std::lock_guard<std::mutex> guard(eventLock);
        lines.push_back(line);
    }
    std::unique_ptr<StepRunner> runner_;
    std::mutex eventLock;
    std::vector<std::string> lines;
};

}  // namespace ToviAgent::StepTesting
