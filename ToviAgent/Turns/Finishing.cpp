// Sealing a task from inside a tool call.
#include "ToviAgent/Turns/Finishing.h"

#include <algorithm>

#include "ToviAgent/Turns/TurnNotes.h"

namespace ToviAgent::Finishing {

namespace {

// Ends a task from within a tool call: byDone, held and unanswered pick the closing words, the
// state and the fixed result, and hand them to seal. There the order counts: first the reply
// stream's usage is booked, then unsent steering words are taken back, and only then is the task
// sealed. The result goes back unchanged whether or not this call was the one that sealed it.
ToviCore::ToolResult seal(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                          const std::string& reply, TaskState state, bool silent, const ToviCore::ToolResult& result) {
    std::shared_ptr<ToviCore::ActionStream> stream;
    {
        // The pointer is copied under the lock and used after it, so usage() and finalUsage() run
        // with the lock free.
        std::lock_guard<std::mutex> guard(task->lock);
        stream = task->replyStream;
    }
    if (stream)
        if (auto usage = stream->usage()) task->finalUsage(*usage);
    if (auto session = task->closeSteers(steersWithinMS)) task->takeBackSteers(session->takeUnsentSteers());
    services.seal(task, state, reply, silent);
    return result;
}

}  // namespace

std::string closingReply(TaskContext& task, const std::string& reply) {
    const auto live = task.liveRefusals();
    if (live.empty()) return reply;
    std::vector<TurnNotes::Refused> refused;
    for (const auto& refusal : live) refused.push_back({refusal.what, refusal.why});
    const auto steps = task.steps();
    // Saying something is not work: a task whose only good steps are says counts as having done
    // nothing else.
    const bool didOtherwise =
        std::any_of(steps.begin(), steps.end(), [](const StepRecord& step) { return step.ok && step.action != "say"; });
    return TurnNotes::truthfulEnding(reply, refused, didOtherwise);
}

ToviCore::ToolResult byDone(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                            const std::string& reply, TaskState state, bool silent) {
    const std::string closing = !silent && state != TaskState::asked ? closingReply(*task, reply) : reply;
    return seal(services, task, closing, state, silent, TurnNotes::doneResult());
}

ToviCore::ToolResult held(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                          const ToviCore::Action& action) {
    // The local pointer keeps the look alive while heldQuestion reads it through a raw pointer.
    const Look look = task->current();
    return seal(services, task, TurnNotes::heldQuestion(action, look.get()), TaskState::asked, false,
                TurnNotes::heldResult());
}

ToviCore::ToolResult unanswered(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                                const std::string& question) {
    return seal(services, task, TurnNotes::unansweredQuestion(question), TaskState::asked, false,
                TurnNotes::unansweredResult());
}

}  // namespace ToviAgent::Finishing
