#pragma once
// Steps run without the model: a ready list of actions a request came with,
// and the replay of a saved workflow, step by step on a fresh look. Each
// seals its task, or hands a ready list whose step failed to the model. They
// reach the engine only through `Parts`, and hold no state between runs.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ToviAgent/FixedRoutes/RouteParts.h"
#include "ToviAgent/Routes/Workflows.h"

namespace ToviAgent {

class StepLists {
public:
    using TaskPtr = std::shared_ptr<TaskContext>;
    using Done = std::vector<std::pair<ToviCore::Action, ToviCore::ActionResult>>;
    struct Parts {
        RouteParts route;
        // The task starts from a fresh pre-look of the app still in front, and the note of acting ahead goes.
        std::function<void(const TaskPtr&)> fromPreLook;
        // A ready list whose step failed becomes a model task told what was already done.
        std::function<void(const TaskPtr&, const ToviCore::Action& failed, const ToviCore::ActionResult&,
                           const Done& done)>
            handOver;
    };
    explicit StepLists(Parts parts) : parts_(std::move(parts)) {}

    // Each action through the step path; the first failure ends the list, or with the task's
    // `handsOver` hands it to the model. `reply` is what the person reads when all are done.
    void run(const TaskPtr& task, const std::vector<ToviCore::Action>& actions, const std::string& reply) const;
    // Replays a saved workflow step by step; `inputs` are the texts of its fill steps, by 0-based index.
    void replay(const TaskPtr& task, const RecordedWorkflow& workflow,
                const std::map<std::size_t, std::string>& inputs) const;

private:
    Parts parts_;
};

}  // namespace ToviAgent
