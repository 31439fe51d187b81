#pragma once
// What a route whose steps fixed code chooses borrows from the engine that
// runs it: the settings, looks, the step path, events, phases and the seal.
// A route runs on its task's own route job, which the engine waits for
// before it goes, so what these reach outlives every run.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/EngineSettings.h"
#include "ToviAgent/Records/StepOutcome.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviAgent/Routes/WorkflowStep.h"
#include "ToviAgent/Steps/ChartReadings.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Actions/ActionResult.h"
#include "ToviCore/Runtime/Clock.h"

namespace ToviAgent {

struct RouteParts {
    using TaskPtr = std::shared_ptr<TaskContext>;
    const ToviCore::Clock& clock;
    // The settings in force.
    std::function<EngineSettings()> settings;
    // Returns once an action done ahead of the request is over, or the task stopped.
    std::function<void(const TaskPtr&)> awaitAhead;
    // A look of elements only, the clinical checks when asked, its time booked on the task.
    std::function<Look(const TaskPtr&, bool clinical, const std::set<std::string>& readback)> look;
    // One step through the engine's step path: `replay` is the workflow step being replayed, `clinical` a
    // chart step checked against a fresh look, `chart` the form a drafting step was planned on.
    std::function<StepOutcome(const ToviCore::Action&, const TaskPtr&, const WorkflowStep* replay, bool clinical,
                              const ClinicalPlanning::Form* chart)>
        execute;
    // Waits for the screen after a step; the time goes to the task's settling.
    std::function<void(const TaskPtr&, const ToviCore::Action&, const ToviCore::ActionResult&)> settleAfter;
    std::function<void(const AgentEvent&, const TaskPtr&)> enqueue;
    std::function<void(Phase, const TaskPtr&)> phase;
    // Seals the task without interrupting it.
    std::function<void(const TaskPtr&, TaskState, const std::string& reply, const std::optional<std::string>& error)>
        end;
};

}  // namespace ToviAgent
