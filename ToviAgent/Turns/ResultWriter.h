#pragma once
// The second half of one call of the computer tool: from the look after the
// batch to the result the model reads. It takes further looks where the
// first will not do (a thin listing, a window still busy, a listing that
// hides what the actions did), renders the screen as a full listing or as
// changes, chooses the picture, keeps the task's progress counters, adds
// the notes that steer the model, accepts or pushes back a done action,
// and stops the task itself when the model is stuck.
#include <memory>
#include <optional>

#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviAgent/Turns/CallWork.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

// The result of the call; every stop returns the stopped result.
[[nodiscard]] ToviCore::ToolResult writeResult(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                                               CallWork& work);

// How the picture changed between two looks of the same picture size; none
// without both pictures. Keeps the cells of the newer look in the task, so
// the next comparison does not decode it again.
[[nodiscard]] std::optional<PictureChange::Change> pictureChange(TaskContext& task, const ToviCore::Observation& before,
                                                                 const ToviCore::Observation& after);

}  // namespace ToviAgent
