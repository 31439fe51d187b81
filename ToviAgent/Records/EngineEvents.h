#pragma once
// What the engine tells the app while a task runs: the task's coarse phase
// and the stream of events, each carrying its own copy of its payload.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ToviAgent/Records/TaskRecords.h"
#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Support/RawValue.h"

namespace ToviAgent {

enum class Phase { idle, observing, thinking, acting, settling, waitingForUser, held };

[[nodiscard]] std::string rawValue(Phase value);

struct AgentEvent {
    struct TaskStarted {
        TaskRecord record;
    };
    struct PhaseChanged {
        Phase phase = Phase::idle;
    };
    // A look finished: how many elements it listed and how long it took.
    struct Observed {
        std::int64_t elements = 0;
        double ms = 0;
    };
    struct ReplyDelta {
        std::string text;
    };
    struct StepStarted {
        StepRecord step;
    };
    struct StepFinished {
        StepRecord step;
    };
    struct Confirming {
        ToviCore::ConfirmRequest request;
    };
    // A reflex task was handed to the model; the task's id.
    struct HandedOver {
        std::string taskID;
    };
    struct CameraPicture {
        ToviCore::Screenshot picture;
    };
    struct TaskFinished {
        TaskRecord record;
    };
    // Words reached the task after it was sealed; the record with them added.
    struct UnusedWords {
        TaskRecord record;
    };

    // The eleven cases in declaration order; read by case with std::get_if.
    using Value = std::variant<TaskStarted, PhaseChanged, Observed, ReplyDelta, StepStarted, StepFinished, Confirming,
                               HandedOver, CameraPicture, TaskFinished, UnusedWords>;
    Value value;

    AgentEvent() : value(PhaseChanged{}) {}
    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, AgentEvent>)AgentEvent(T&& payload)
        : value(std::forward<T>(payload)) {}

    static AgentEvent taskStarted(TaskRecord record) { return AgentEvent(TaskStarted{std::move(record)}); }
    static AgentEvent phase(Phase phase) { return AgentEvent(PhaseChanged{phase}); }
    static AgentEvent observed(std::int64_t elements, double ms) { return AgentEvent(Observed{elements, ms}); }
    static AgentEvent replyDelta(std::string text) { return AgentEvent(ReplyDelta{std::move(text)}); }
    static AgentEvent stepStarted(StepRecord step) { return AgentEvent(StepStarted{std::move(step)}); }
    static AgentEvent stepFinished(StepRecord step) { return AgentEvent(StepFinished{std::move(step)}); }
    static AgentEvent confirming(ToviCore::ConfirmRequest request) {
        return AgentEvent(Confirming{std::move(request)});
    }
    static AgentEvent handedOver(std::string taskID) { return AgentEvent(HandedOver{std::move(taskID)}); }
    static AgentEvent cameraPicture(ToviCore::Screenshot picture) {
        return AgentEvent(CameraPicture{std::move(picture)});
    }
    static AgentEvent taskFinished(TaskRecord record) { return AgentEvent(TaskFinished{std::move(record)}); }
    static AgentEvent unusedWords(TaskRecord record) { return AgentEvent(UnusedWords{std::move(record)}); }
};

// The app's handler; called on the engine's event queue, one event at a time.
using AgentEventHandler = std::function<void(const AgentEvent&)>;

}  // namespace ToviAgent

template <>
std::optional<ToviAgent::Phase> ToviCore::fromRaw<ToviAgent::Phase>(std::string_view text);
template <>
const std::vector<ToviAgent::Phase>& ToviCore::allCases<ToviAgent::Phase>();

template <>
struct std::hash<ToviAgent::Phase> {
    std::size_t operator()(ToviAgent::Phase p) const noexcept { return std::hash<int>()(static_cast<int>(p)); }
};
