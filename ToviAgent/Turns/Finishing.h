#pragma once
// The three ways a tool call seals its task and ends the model's turn: a
// done accepted, a first acting step held because the words may have been
// meant for someone else, and a question the person did not answer. Each
// books the reply's usage, takes back the steering words the session never
// sent, seals the task and returns its fixed result.
#include <memory>
#include <string>

#include "ToviAgent/Turns/CallWork.h"

namespace ToviAgent::Finishing {

// How a task that finished its work ends: the closing reply led by what was
// not done when a refusal still in force is not owned up to, and stopped
// rather than done when the person said no to a step, so nothing shows a
// declined step's task as a success. Every done seal goes through it.
struct Ending {
    TaskState state = TaskState::done;
    std::string reply;
};
[[nodiscard]] Ending ending(TaskContext& task, const std::string& reply);

// Seals with the reply (its ending as above).
ToviCore::ToolResult byDone(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                            const std::string& reply, TaskState state, bool silent);
ToviCore::ToolResult held(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                          const ToviCore::Action& action);
ToviCore::ToolResult unanswered(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                                const std::string& question);

// How long the steering words of the turn may take to settle before the seal.
inline constexpr double steersWithinMS = 200;

}  // namespace ToviAgent::Finishing
