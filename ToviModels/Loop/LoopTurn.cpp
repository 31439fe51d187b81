/*
 * Gathers one streamed reply at a time: text goes through receiveText, each tool call gets a task
 * that waits for the one before it, and completeReply or seal turns the reply and its results into
 * messages. State changes under `lock`; callers are resumed, tasks cancelled and streams failed
 * after it is released. `generation` ties a task to the reply that made it, so one left from an
 * earlier reply starts nothing. `sealed` and `interrupted` are not reset here, and once either is
 * set, late text, calls and results are dropped.
 */
#include "ToviModels/Loop/LoopTurn.h"

#include <utility>

#include "ToviCore/Models/ActionStream.h"
#include "ToviModels/Loop/LoopSession.h"

namespace ToviModels {

using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRole;

bool LoopTurn::attach(Continuation continuation) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!interrupted) {
            this->continuation = std::move(continuation);
            return true;
        }
    }
    // The branch above was not taken, so `continuation` still holds the caller, who is resumed
    // after the lock is released.
    continuation->resolve(std::make_exception_ptr(TurnInterrupted()));
    return false;
}

void LoopTurn::setTask(std::shared_ptr<LoopTask> task) {
    bool cancelNow = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        this->task = task;
        allTasks_.push_back(task);
        // Read under the lock that stores the task: an earlier interrupt() is caught here, and a
        // later one finds `task` itself.
        cancelNow = interrupted;
    }
    if (cancelNow) task->cancel();
}

void LoopTurn::finish(Outcome outcome) {
    Continuation waiting;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Leaves null behind, so whichever of finish() and interrupt() comes first resumes the
        // caller and the other finds nobody.
        waiting = std::exchange(continuation, nullptr);
    }
    if (waiting) waiting->resolve(std::move(outcome));
}

void LoopTurn::interrupt() {
    Continuation waiting;
    std::shared_ptr<LoopTask> loop;
    std::vector<std::shared_ptr<LoopTask>> tools;
    std::vector<std::shared_ptr<ToviCore::ActionStream>> streams;
    {
        std::lock_guard<std::mutex> guard(lock);
        interrupted = true;
        waiting = std::exchange(continuation, nullptr);
        loop = task;
        tools = toolTasks;
        for (const auto& call : replyCalls)
            if (call.stream) streams.push_back(call.stream);
    }
    // Works on copies after the lock is released, because a cancelled task may need the lock to
    // end. The caller is resumed first and does not wait for running tools.
    if (waiting) waiting->resolve(std::make_exception_ptr(TurnInterrupted()));
    if (loop) loop->cancel();
    for (const auto& t : tools) t->cancel();
    for (const auto& s : streams) s->fail("interrupted");
}

void LoopTurn::failOpenStreams(const std::string& message) {
    std::vector<std::shared_ptr<ToviCore::ActionStream>> streams;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& call : replyCalls)
            if (call.stream) streams.push_back(call.stream);
    }
    for (const auto& s : streams) s->fail(message);
}

std::string LoopTurn::receiveText(const std::string& piece) {
    std::lock_guard<std::mutex> guard(lock);
    if (sealed || interrupted) return "";
    replyText += piece;
    // After a retry the reply starts over while `shown` stays: with "Hel" shown, "Hel" again gives
    // nothing and a following "lo" gives "lo". Once a reply departs from `shown`, its pieces pass
    // whole.
    if (shown.starts_with(replyText)) return "";
    if (replyText.starts_with(shown)) {
        std::string fresh = replyText.substr(shown.size());
        shown = replyText;
        return fresh;
    }
    shown += piece;
    return piece;
}

void LoopTurn::registerToolCall(const ToviCore::ToolCall& call, std::int64_t callGeneration, const ToolHandler& handler,
                                ToviPlatform::ThreadGroup& tasks) {
    std::lock_guard<std::mutex> guard(lock);
    if (sealed || interrupted || generation != callGeneration) return;
    replyCalls.push_back(call);
    // Null for a reply's first call. The new thread may start at once, but enqueue() cannot get
    // past `lock` until this method has recorded the task.
    std::shared_ptr<LoopTask> predecessor = chain;
    auto next = LoopTask::start(tasks, [self = shared_from_this(), call, callGeneration, handler,
                                        predecessor](const std::shared_ptr<ToviCore::CancelToken>& cancel) {
        self->enqueue(call, callGeneration, handler, predecessor, *cancel);
    });
    chain = next;
    toolTasks.push_back(next);
    allTasks_.push_back(next);
}

void LoopTurn::enqueue(const ToviCore::ToolCall& call, std::int64_t callGeneration, const ToolHandler& handler,
                       const std::shared_ptr<LoopTask>& predecessor, const ToviCore::CancelToken& cancel) {
    if (predecessor && !predecessor->waitUnless(cancel)) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!startToolLocked(call.id, callGeneration)) return;
    }
    ToviCore::ToolResult result;
    // A streamed call's arguments may still be arriving, so it skips the check. The handler runs
    // without the lock, so interrupt() can get in meanwhile.
    if (call.stream || LoopSession::isJSONObject(call.arguments)) {
        result = handler(call);
    } else {
        result.ok = false;
        result.text = invalidArguments(call.name);
    }
    setResult(call.id, result);
}

bool LoopTurn::startToolLocked(const std::string& id, std::int64_t callGeneration) {
    if (sealed || interrupted || callGeneration != generation) return false;
    // A skipped call counts as ok, so its text is stored without the "Failed: " prefix.
    auto fixed = [&](std::string text) {
        ToviCore::ToolResult result;
        result.ok = true;
        result.text = std::move(text);
        replyResults[id] = result;
        return false;
    };
    if (queueStopped) return fixed(*queueStopped);
    if (_endRequested) return fixed("Not run: the task was already finished.");
    replyStarted.insert(id);
    return true;
}

void LoopTurn::setResult(const std::string& id, const ToviCore::ToolResult& result) {
    std::lock_guard<std::mutex> guard(lock);
    if (sealed || interrupted) return;
    replyResults[id] = result;
    if (result.endTurn) _endRequested = true;
    if (result.thinking) _thinking = *result.thinking;
    // Overwritten even by a result without a limit, so the last call decides; `_thinking` changes
    // only when a result sets it.
    _outputLimit = result.outputLimit;
}

bool LoopTurn::abandonReplyIfNoToolStarted() {
    std::lock_guard<std::mutex> guard(lock);
    // A started tool may already have had effects, so its reply must stay.
    if (!replyStarted.empty() || sealed || interrupted) return false;
    replyText.clear();
    replyCalls.clear();
    replyResults.clear();
    // `shown` is kept for receiveText, and the dropped tasks remain in `allTasks_` for
    // waitForTasks().
    chain = nullptr;
    toolTasks.clear();
    generation += 1;
    return true;
}

std::optional<LoopTurn::Completed> LoopTurn::completeReply(const std::vector<LLMPart>& steer) {
    std::lock_guard<std::mutex> guard(lock);
    if (sealed || interrupted) return std::nullopt;
    Completed completed{replyText, !replyCalls.empty()};
    appendReplyLocked("Not finished: interrupted by the user.");
    if (!steer.empty()) messages.push_back(LLMMessage{LLMRole::user, steer});
    return completed;
}

void LoopTurn::appendReplyLocked(const std::string& missing) {
    if (!replyText.empty()) texts.push_back(replyText);
    if (!replyText.empty() || !replyCalls.empty()) {
        LLMMessage reply{LLMRole::assistant, {}};
        if (!replyText.empty()) reply.parts.push_back(LLMPart::text(replyText));
        for (const auto& call : replyCalls)
            reply.parts.push_back(
                LLMPart::toolCall(call.id, call.name, call.stream ? call.stream->argumentsJSON() : call.arguments));
        messages.push_back(std::move(reply));
    }
    if (!replyCalls.empty()) {
        LLMMessage results{LLMRole::user, {}};
        // Results follow call order, whatever order they were stored in; a call without one gets
        // `missing`.
        for (const auto& call : replyCalls) {
            auto found = replyResults.find(call.id);
            if (found == replyResults.end()) {
                results.parts.push_back(LLMPart::toolResult(call.id, missing));
            } else {
                const auto& r = found->second;
                results.parts.push_back(LLMPart::toolResult(call.id, r.ok ? r.text : "Failed: " + r.text, r.image));
            }
        }
        messages.push_back(std::move(results));
    }
    replyText.clear();
    shown.clear();
    replyCalls.clear();
    replyResults.clear();
    replyStarted.clear();
    queueStopped.reset();
    chain = nullptr;
    toolTasks.clear();
    generation += 1;
}

LoopTurn::Sealed LoopTurn::seal(const std::string& missingResult) {
    std::lock_guard<std::mutex> guard(lock);
    // Only the first seal appends the open reply; a later one returns the same messages and
    // ignores its argument.
    if (!sealed) {
        appendReplyLocked(missingResult);
        sealed = true;
    }
    Sealed out;
    out.messages = messages;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out.text += "\n";
        out.text += texts[i];
    }
    out.usage = _usage;
    out.calls = _calls;
    return out;
}

void LoopTurn::waitForTasks() {
    // Goes by index and rereads the size, as tasks can be added meanwhile. The lock is free during
    // wait() because tasks need it to end. A task must not call this, or it would wait for itself.
    for (std::size_t i = 0;; ++i) {
        std::shared_ptr<LoopTask> next;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (i >= allTasks_.size()) return;
            next = allTasks_[i];
        }
        next->wait();
    }
}

std::string LoopTurn::invalidArguments(const std::string& name) {
    return "The arguments for " + name +
           " were not valid JSON (the reply was probably cut off). Send the call again with complete arguments.";
}

}  // namespace ToviModels
