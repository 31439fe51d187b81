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

// The closing reply of a task that finished its work, led by what was not
// done when a refusal still in force is not owned up to. A declined step
// leaves the task done: only a stop or a replacing request stops it.
[[nodiscard]] std::string closingReply(TaskContext& task, const std::string& reply);

// Seals with the closing reply above (the model's words when silent or asked).
ToviCore::ToolResult byDone(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                            const std::string& reply, TaskState state, bool silent);
ToviCore::ToolResult held(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                          const ToviCore::Action& action);
ToviCore::ToolResult unanswered(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                                const std::string& question);

// How long the steering words of the turn may take to settle before the seal.
inline constexpr double steersWithinMS = 200;

}  // namespace ToviAgent::Finishing
