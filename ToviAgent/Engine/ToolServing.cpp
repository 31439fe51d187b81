// The engine's tool-call turns: each call of the computer tool served by a
// ToolTurn over the engine's parts and its step server, holding the engine
// weakly.
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Turns/ResultWriter.h"
#include "ToviAgent/Turns/ToolTurn.h"

namespace ToviAgent {

AgentEngine::ToolServer AgentEngine::toolTurns() {
    const std::weak_ptr<AgentEngine> weak = weak_from_this();
    using TaskPtr = std::shared_ptr<TaskContext>;
    WeakHooks hooks = weakHooks();
    TurnServices services{
        .perceiver = parts_.perceiver,
        .settler = parts_.settler,
        .clock = parts_.clock,
        .sleeper = parts_.sleeper,
        .settings = std::move(hooks.settings),
        .watch = [weak]() -> std::shared_ptr<ToviCore::ScreenWatch> {
            const auto self = weak.lock();
            if (!self) return nullptr;
            std::lock_guard<std::mutex> guard(self->lock);
            return self->watch_;
        },
        .lessons = [weak]() -> std::shared_ptr<LessonStore> {
            const auto self = weak.lock();
            return self ? self->parts_.lessons : nullptr;
        },
        .lookOptions = [weak]() -> ToviCore::ObserveOptions {
            const auto self = weak.lock();
            return self ? self->lookOptions() : ToviCore::ObserveOptions{};
        },
        .lookMark = [weak]() -> std::optional<ToviCore::WatchMark> {
            const auto self = weak.lock();
            return self ? self->lookMark() : std::nullopt;
        },
        .emit = std::move(hooks.emit),
        .phase = std::move(hooks.phase),
        .show = [](const Look& look, const TaskPtr& task,
                   const std::optional<ToviCore::WatchMark>& mark) { AgentEngine::show(look, *task, mark); },
        .rememberForSight =
            [weak](const TaskPtr& task, const Look& look) {
                if (const auto self = weak.lock()) self->rememberForSight(*task, look);
            },
        .liveLabelled = [weak](const TaskPtr& task, const ToviCore::Observation& look) -> std::optional<Labelled> {
            const auto self = weak.lock();
            return self ? self->liveLabelled(task, look) : std::nullopt;
        },
        .showLook = [weak](const Sight::Look& asked, const TaskPtr& task,
                           const ToviCore::Observation& look) -> std::optional<LookResult> {
            const auto self = weak.lock();
            return self ? self->showLook(asked, task, look) : std::nullopt;
        },
        .end =
            [weak](const TaskPtr& task, TaskState state, const std::string& reply,
                   const std::optional<std::string>& error, bool interrupt, bool silent) {
                if (const auto self = weak.lock()) self->end(task, state, reply, error, interrupt, silent);
            },
        .seal =
            [weak](const TaskPtr& task, TaskState state, const std::string& reply, bool silent) {
                const auto self = weak.lock();
                if (!self) return false;
                std::lock_guard<std::mutex> guard(self->lock);
                return self->sealLocked(task, state, reply, std::nullopt, silent);
            }};
    auto turn = std::make_shared<ToolTurn>(ToolTurn::Parts{
        .services = std::move(services),
        .execute = [weak](const ToviCore::Action& action, const TaskPtr& task,
                          const std::optional<Sight::Found>& seen) -> StepOutcome {
            const auto self = weak.lock();
            if (!self) return StepOutcome{.stopped = true};
            return self->execute(action, task, nullptr, seen ? &*seen : nullptr);
        },
        .sightResolver = [weak](const TaskPtr& task) -> ActionFeed::Resolver {
            const auto self = weak.lock();
            return self ? self->sightResolver(task) : ActionFeed::Resolver{};
        },
        .gate = parts_.gate,
        .interruptTurn =
            [weak](const TaskPtr& task) {
                if (const auto self = weak.lock()) self->sessions_.interrupt(task);
            },
        .write = writeResult,
    });
    return [turn](const ToviCore::ToolCall& call, const TaskPtr& task) { return turn->handle(call, task); };
}

}  // namespace ToviAgent
