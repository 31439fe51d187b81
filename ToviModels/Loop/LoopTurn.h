#pragma once
// The state of one running turn of a loop session: its conversation, the
// reply streaming now, that reply's tool calls with their tasks and results,
// the turn's counters, and the caller waiting for the outcome. Every field is
// guarded by `lock`.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviModels/Loop/LoopTask.h"

namespace ToviModels {

// The turn was interrupted.
struct TurnInterrupted : std::exception {
    const char* what() const noexcept override { return "The turn was interrupted."; }
};

class LoopTurn : public std::enable_shared_from_this<LoopTurn> {
public:
    using Outcome = std::variant<ToviCore::TurnResult, std::exception_ptr>;
    using Continuation = std::shared_ptr<ToviCore::OneShot<Outcome>>;
    using ToolHandler = ToviCore::ModelSession::ToolHandler;

    // What sealing gives.
    struct Sealed {
        std::vector<ToviCore::LLMMessage> messages;
        std::string text;  // the reply texts joined by line breaks
        ToviCore::LLMUsage usage;
        std::int64_t calls = 0;
    };
    // What completing a reply gives.
    struct Completed {
        std::string text;
        bool hadToolCalls = false;
    };

    std::mutex lock;
    std::vector<ToviCore::LLMMessage> messages;
    std::int64_t start = 0;
    std::string replyText;
    std::string shown;
    std::vector<ToviCore::ToolCall> replyCalls;
    std::map<std::string, ToviCore::ToolResult> replyResults;
    std::set<std::string> replyStarted;
    std::vector<std::string> texts;
    std::int64_t generation = 0;
    std::optional<std::string> queueStopped;
    bool _endRequested = false;
    std::shared_ptr<LoopTask> chain;
    std::vector<std::shared_ptr<LoopTask>> toolTasks;
    ToviCore::LLMUsage _usage;
    std::int64_t _calls = 0;
    bool _thinking = false;
    bool sealed = false;
    bool interrupted = false;
    Continuation continuation;
    std::shared_ptr<LoopTask> task;
    std::optional<std::int64_t> _outputLimit;

    // Stores the waiting caller; false (and the caller resumed with
    // TurnInterrupted) when the turn was interrupted already.
    [[nodiscard]] bool attach(Continuation continuation);
    // Records the loop task; cancels it at once when interrupted already.
    void setTask(std::shared_ptr<LoopTask> task);
    // Resumes the waiting caller, once.
    void finish(Outcome outcome);
    void interrupt();
    void failOpenStreams(const std::string& message);

    // The rule for a streamed text piece: the part not shown yet (may be empty).
    [[nodiscard]] std::string receiveText(const std::string& piece);
    // The rule for a streamed tool call: starts its task on `tasks`, behind the last one.
    void registerToolCall(const ToviCore::ToolCall& call, std::int64_t generation, const ToolHandler& handler,
                          ToviPlatform::ThreadGroup& tasks);

    // The body of one tool call's task; a cancelled task stops waiting for the one before and runs nothing.
    void enqueue(const ToviCore::ToolCall& call, std::int64_t generation, const ToolHandler& handler,
                 const std::shared_ptr<LoopTask>& predecessor, const ToviCore::CancelToken& cancel);
    // Whether the call runs now; sets the result of one that does not. Lock held.
    [[nodiscard]] bool startToolLocked(const std::string& id, std::int64_t generation);
    void setResult(const std::string& id, const ToviCore::ToolResult& result);

    [[nodiscard]] bool abandonReplyIfNoToolStarted();
    std::optional<Completed> completeReply(const std::vector<ToviCore::LLMPart>& steer);
    // Lock held.
    void appendReplyLocked(const std::string& missing);
    Sealed seal(const std::string& missingResult);

    // Blocks until the loop task and every tool task made so far have ended.
    void waitForTasks();

    // The sentence for a call whose arguments are not an object.
    [[nodiscard]] static std::string invalidArguments(const std::string& name);

private:
    std::vector<std::shared_ptr<LoopTask>> allTasks_;
};

}  // namespace ToviModels
