// The engine's own step path for its routes: each step through the step
// runner, over the engine's parts, holding the engine weakly.
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Steps/StepRunner.h"

namespace ToviAgent {

AgentEngine::WeakHooks AgentEngine::weakHooks() {
    const std::weak_ptr<AgentEngine> weak = weak_from_this();
    using TaskPtr = std::shared_ptr<TaskContext>;
    return WeakHooks{
        .settings =
            [weak] {
                const auto self = weak.lock();
                return self ? self->settings() : EngineSettings{};
            },
        .emit =
            [weak](const AgentEvent& event, const TaskPtr& task) {
                if (const auto self = weak.lock()) self->emit(event, task);
            },
        .phase =
            [weak](Phase phase, const TaskPtr& task) {
                if (const auto self = weak.lock()) self->phase(phase, task);
            },
    };
}

AgentEngine::StepServer AgentEngine::runnerSteps() {
    const std::weak_ptr<AgentEngine> weak = weak_from_this();
    using TaskPtr = std::shared_ptr<TaskContext>;
    WeakHooks hooks = weakHooks();
    auto runner = std::make_shared<StepRunner>(StepRunner::Parts{
        .gate = parts_.gate,
        .user = parts_.user,
        .actuator = parts_.actuator,
        .perceiver = parts_.perceiver,
        .memory = parts_.memory,
        .clock = parts_.clock,
        .sleeper = parts_.sleeper,
        .settings = std::move(hooks.settings),
        .actionEpoch = [weak]() -> std::int64_t {
            const auto self = weak.lock();
            if (!self) return 0;
            std::lock_guard<std::mutex> guard(self->lock);
            return self->looks_.epochLocked();
        },
        .markAction =
            [weak] {
                if (const auto self = weak.lock()) self->markAction();
            },
        .emit = std::move(hooks.emit),
        .enqueue =
            [weak](const AgentEvent& event, const TaskPtr& task) {
                if (const auto self = weak.lock()) self->enqueue(event, task);
            },
        .phase = std::move(hooks.phase),
        .audit = [weak]() -> std::shared_ptr<AuditLog> {
            const auto self = weak.lock();
            if (!self) return nullptr;
            std::lock_guard<std::mutex> guard(self->lock);
            return self->parts_.audit;
        },
        .camera = [weak]() -> std::shared_ptr<ToviCore::CameraEye> {
            const auto self = weak.lock();
            if (!self) return nullptr;
            std::lock_guard<std::mutex> guard(self->lock);
            return self->camera_;
        },
        .rules = [weak]() -> std::shared_ptr<ToviCore::RuleBook> {
            const auto self = weak.lock();
            if (!self) return nullptr;
            std::lock_guard<std::mutex> guard(self->lock);
            return self->ruleBook_;
        },
        .recheckSeen = [weak](const ToviCore::Action& action, const TaskPtr& task, Look& view, std::int64_t index,
                              const std::string& summary) -> std::optional<StepOutcome> {
            const auto self = weak.lock();
            if (!self) return std::nullopt;
            return self->recheckSeen(action, task, view, index, summary);
        },
        .workflowLook = [weak](const TaskPtr& task, bool clinical, const std::set<std::string>& readback) -> Look {
            const auto self = weak.lock();
            return self ? self->workflowLook(task, clinical, readback) : nullptr;
        },
    });
    return [runner](const ToviCore::Action& action, const TaskPtr& task, const WorkflowStep* replay,
                    const Sight::Found* seen, bool clinical, const ClinicalPlanning::Form* chart) {
        StepCall call;
        call.clinical = clinical;
        if (chart) call.chart = *chart;
        if (seen) call.seen = *seen;
        if (replay)
            call.replay = ReplayStep{
                .summary = replay->summary(),
                .revalidated = [step = *replay](const ToviCore::Action& acted, const ToviCore::Observation& before,
                                                const ToviCore::Observation& now) {
                    return step.revalidated(acted, before, now);
                }};
        return runner->execute(action, task, call);
    };
}

}  // namespace ToviAgent
