#pragma once
// The contracts between the agent and every model back-end.
//
// Blocking form used throughout: an operation that waits on the model blocks
// its calling thread and takes the task's cancel token as its last argument
// (`cancel`; null means it is never cancelled). It returns when done and
// throws LLMError on failure; a call stopped by its token or by a shutdown
// throws LLMError with kind cancelled.
//
// Streams: LLMClient::stream delivers the reply's events to `onEvent` in
// order, one at a time (never concurrently), all before it returns; it
// returns normally after delivering `done`, and a failure ends the events and
// is thrown. A ModelSession turn reports its progress the same way; its two
// callbacks may be called from threads of the session's own and must be safe
// for that.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ToviCore/Models/DecisionVocabulary.h"
#include "ToviCore/Models/LLMTypes.h"

namespace ToviCore {

class CancelToken;

// The failure of the default picture answers.
LLMError pictureQuestionsUnsupported();

// Streams one request at a time.
class LLMClient {
public:
    using EventHandler = std::function<void(const LLMEvent&)>;

    virtual ~LLMClient() = default;

    // The client's short name.
    [[nodiscard]] virtual std::string label() const = 0;
    virtual void stream(const LLMRequest& request, const EventHandler& onEvent,
                        const std::shared_ptr<CancelToken>& cancel) = 0;
    // Prepares the connection before first use.
    virtual void warm() {}
    // Prepares for a request ahead of time.
    virtual void prewarm(const LLMRequest& request) { (void)request; }
    // This request will be answered in the one-object reply form.
    [[nodiscard]] virtual bool usesCompactReplies(const LLMRequest& request) const {
        (void)request;
        return false;
    }
    // Whether answer and answerCounted work.
    [[nodiscard]] virtual bool answersAboutPictures() const { return false; }
    // Fails at once with pictureQuestionsUnsupported() unless overridden.
    virtual std::string answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                               ReasoningEffort effort, const std::shared_ptr<CancelToken>& cancel);
    // answer() with no usage unless overridden; its failure passes through.
    virtual PictureAnswer answerCounted(const std::string& question, const std::string& jpeg, const std::string& schema,
                                        ReasoningEffort effort, const std::shared_ptr<CancelToken>& cancel);
    // Requests may set `thinking`.
    [[nodiscard]] virtual bool supportsThinking() const { return false; }
};

// A conversation with a model that runs turns with tool calls. Held by
// shared_ptr; steer, interrupt and takeUnsentSteers are called from other
// threads while a turn runs. A subclass that overrides one `turn` overload
// writes `using ModelSession::turn;` to keep the other visible.
class ModelSession {
public:
    using EventHandler = std::function<void(const SessionEvent&)>;
    // Serves one tool call, blocking until its result is ready.
    using ToolHandler = std::function<ToolResult(const ToolCall&)>;

    virtual ~ModelSession() = default;

    [[nodiscard]] virtual std::string label() const = 0;
    // Runs one turn, serving every tool call through onToolCall.
    virtual TurnResult turn(const std::vector<LLMPart>& input, const EventHandler& onEvent,
                            const ToolHandler& onToolCall, const std::shared_ptr<CancelToken>& cancel) = 0;
    // Ignores `thinking` and runs the turn above unless overridden.
    virtual TurnResult turn(const std::vector<LLMPart>& input, bool thinking, const EventHandler& onEvent,
                            const ToolHandler& onToolCall, const std::shared_ptr<CancelToken>& cancel);
    // The person's further words for the running turn.
    virtual void steer(const std::vector<LLMPart>& parts) = 0;
    // Returns and forgets the steering messages that did not reach the model;
    // one that may have reached it ends with UnsentSteer::unconfirmed().
    [[nodiscard]] virtual std::vector<std::vector<LLMPart>> takeUnsentSteers() = 0;
    // Stops the running turn.
    virtual void interrupt() = 0;
    // Ends the session.
    virtual void close() = 0;
    // Removes what the last turn added to the history; does nothing unless overridden.
    virtual void discardLastTurn() {}
    [[nodiscard]] virtual bool usesCompactReplies() const { return false; }
    virtual void prewarm(const std::vector<LLMPart>& input) { (void)input; }
    [[nodiscard]] virtual bool answersAboutPictures() const { return false; }
    // Fails at once with pictureQuestionsUnsupported() unless overridden.
    virtual std::string answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                               const std::shared_ptr<CancelToken>& cancel);
    // answer() with no usage unless overridden; its failure passes through.
    virtual PictureAnswer answerCounted(const std::string& question, const std::string& jpeg, const std::string& schema,
                                        const std::shared_ptr<CancelToken>& cancel);
};

// Makes sessions. Held by shared_ptr.
class ModelBackend {
public:
    virtual ~ModelBackend() = default;

    [[nodiscard]] virtual std::string label() const = 0;
    // Prepares the back-end before the first session.
    virtual void warm() = 0;
    virtual std::shared_ptr<ModelSession> makeSession(const SessionConfig& config,
                                                      const std::shared_ptr<CancelToken>& cancel) = 0;
    // Stops the back-end and releases what it holds.
    virtual void shutdown() = 0;
};

// The small decision model.
class DecisionClient {
public:
    using Answers = std::map<std::string, DecisionAnswer>;  // keyed by question name

    virtual ~DecisionClient() = default;

    [[nodiscard]] virtual std::string label() const = 0;
    virtual Answers decide(const std::string& state, const std::vector<DecisionQuestion>& questions,
                           std::chrono::duration<double> timeout, const std::shared_ptr<CancelToken>& cancel) = 0;
};

}  // namespace ToviCore
