#pragma once
// One conversation of the ChatGPT-plan back-end, held by the app server as
// one thread on the back-end's shared connection. A turn is one
// "turn/start" followed by the server's notifications until it reports the
// turn completed: text streams to the caller, token counts add up, the
// app's tools run one call at a time, and steering words reach the running
// turn or are kept for the engine.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviModels/Codex/CodexConnection.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviModels {

class CodexBackend;

// The state of one turn, shared by its waiting caller, the job that sends
// "turn/start", the connection's reader and the tool jobs.
class CodexTurn : public std::enable_shared_from_this<CodexTurn> {
public:
    using Outcome = std::variant<ToviCore::TurnResult, ToviCore::LLMError>;
    using Respond = std::function<void(const ToviCore::ToolResult&, bool running)>;

    CodexTurn(ToviCore::ModelSession::EventHandler onEvent, ToviCore::ModelSession::ToolHandler onToolCall);

    // First outcome wins; wakes the caller, the id and over waiters.
    void finish(Outcome outcome);
    void settle();
    // Settles the turn itself when `timeout` passes first; gives up at
    // once, leaving it unsettled, when `cancel` is cancelled.
    void waitSettled(double timeout, const CodexTiming& timing, const ToviCore::CancelToken* cancel = nullptr);
    void setTurnId(const std::string& id);
    // The id, or nothing once the turn is over without one.
    std::optional<std::string> waitTurnId();
    [[nodiscard]] bool isOver() const;
    [[nodiscard]] std::optional<std::string> turnId() const;
    // Queues one tool call behind the turn's earlier ones.
    void enqueueTool(const JSON& id, ToviCore::ToolCall call, Respond respond, ToviPlatform::ThreadGroup& jobs);

    struct Counts {
        std::string text;
        std::optional<std::string> final;
        ToviCore::LLMUsage usage;
        std::int64_t calls = 0;
    };
    [[nodiscard]] Counts counts() const;
    void countRequest();
    // The first-token rule: true when the caller is to be told.
    bool takeFirstToken();
    void appendText(const std::string& delta);
    void setFinal(std::string text);
    void addUsage(const ToviCore::LLMUsage& usage);
    void setNeedsServerInterrupt();
    [[nodiscard]] bool needsServerInterrupt() const;
    bool markSentStart();  // false when the turn is over
    [[nodiscard]] bool sentStart() const;
    // The running tool call's id, taken out.
    std::optional<JSON> takeInFlight();

    // Reports an event to the caller, unless its callbacks were released.
    void emit(const ToviCore::SessionEvent& event) const;
    // Drops the caller's callbacks once it has its answer, so nothing the
    // caller's closures hold is kept by the turns a session remembers;
    // waits for an event being reported on another thread (the reader's).
    void release();
    const std::shared_ptr<ToviCore::OneShot<Outcome>> result = ToviCore::OneShot<Outcome>::make();
    const std::shared_ptr<ToviCore::OneShotSignal> over = ToviCore::OneShotSignal::make();
    // Cancelled once the turn is over: its start job stops waiting then.
    const std::shared_ptr<ToviCore::CancelToken> ended = ToviCore::CancelToken::make();
    // The start job runs inside it; the caller closes it before it returns,
    // so the job never reads the session or the clock past the turn.
    const std::shared_ptr<ToviPlatform::JobGate> starting = ToviPlatform::JobGate::make();

private:
    bool begin(const JSON& id);
    std::pair<bool, bool> end(const JSON& id);

    mutable std::mutex lock_;
    // Events reach the caller inside it; release() closes it.
    const std::shared_ptr<ToviPlatform::JobGate> reporting_ = ToviPlatform::JobGate::make();
    ToviCore::ModelSession::EventHandler onEvent_;
    ToviCore::ModelSession::ToolHandler onToolCall_;
    Counts counts_;
    bool awaitingFirstToken_ = false;
    std::optional<JSON> inFlight_;
    std::shared_ptr<ToviCore::OneShotSignal> chain_;
    std::optional<std::string> turnId_;
    bool needsServerInterrupt_ = false;
    bool sentStart_ = false;
    const std::shared_ptr<ToviCore::OneShotSignal> settled_ = ToviCore::OneShotSignal::make();
    const std::shared_ptr<ToviCore::OneShot<std::optional<std::string>>> id_ =
        ToviCore::OneShot<std::optional<std::string>>::make();
};

class CodexSession : public ToviCore::ModelSession, public std::enable_shared_from_this<CodexSession> {
public:
    enum class SteerReply { taken, refused, unanswered };

    [[nodiscard]] static std::shared_ptr<CodexSession> make(std::weak_ptr<CodexBackend> backend,
                                                            ToviCore::SessionConfig config, std::string label,
                                                            CodexTiming timing = {});
    ~CodexSession() override;

    [[nodiscard]] std::string label() const override { return label_; }
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, const EventHandler& onEvent,
                              const ToolHandler& onToolCall,
                              const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void steer(const std::vector<ToviCore::LLMPart>& parts) override;
    [[nodiscard]] std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override;
    void interrupt() override;
    void close() override;
    std::string answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                       const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    ToviCore::PictureAnswer answerCounted(const std::string& question, const std::string& jpeg,
                                          const std::string& schema,
                                          const std::shared_ptr<ToviCore::CancelToken>& cancel) override;

    // Holds a live thread, asking the back-end for one when needed. Throws
    // LLMError (once the lost-conversation error after a lost process;
    // stopped once `cancel` is, while the thread is started).
    void ensureThread(const ToviCore::CancelToken* cancel = nullptr);

    // The thread handler and the connection's lost callback.
    void handle(const CodexConnection::Incoming& incoming, const std::string& thread);
    // `from`: the connection that was lost (a thread of a newer connection
    // may have the same id).
    void connectionLost(const std::string& thread, const CodexConnection* from);

private:
    CodexSession(std::weak_ptr<CodexBackend> backend, ToviCore::SessionConfig config, std::string label,
                 CodexTiming timing)
        : backend_(std::move(backend)), config_(std::move(config)), label_(std::move(label)), timing_(timing) {}
    void start(const std::shared_ptr<CodexTurn>& turn, const std::vector<ToviCore::LLMPart>& input);
    // A "turn/start" on its way and what its reply settles.
    struct StartSent {
        std::shared_ptr<CodexTurn> turn;
        std::shared_ptr<CodexConnection> connection;
        std::string thread;
        std::vector<std::vector<ToviCore::LLMPart>> taken;  // steers sent with it
    };
    // The reply to "turn/start": on the start job, or on the connection's
    // reader once the turn ended before the reply came.
    static void started(const std::weak_ptr<CodexSession>& weak, const StartSent& sent,
                        const CodexConnection::Outcome& reply);
    void endTurn(const std::shared_ptr<CodexTurn>& turn, ToviCore::TurnResult result, const std::string& note);
    void live(const std::shared_ptr<CodexTurn>& turn, const CodexConnection::Incoming& incoming,
              const std::shared_ptr<CodexConnection>& connection);
    SteerReply sendSteer(const JSON& params, const std::shared_ptr<CodexConnection>& connection,
                         const std::shared_ptr<CodexTurn>& turn, double timeout);
    void sendSteerAndKeep(std::vector<ToviCore::LLMPart> parts, const std::shared_ptr<CodexConnection>& connection,
                          const std::string& thread, const std::string& turnId, const std::shared_ptr<CodexTurn>& turn);

    const std::weak_ptr<CodexBackend> backend_;
    const ToviCore::SessionConfig config_;
    const std::string label_;
    const CodexTiming timing_;
    mutable std::mutex lock_;  // guards the fields below
    std::shared_ptr<CodexConnection> connection_;
    std::optional<std::string> threadId_;
    std::int64_t turnsOnThread_ = 0;
    bool lostConversation_ = false;
    std::shared_ptr<CodexTurn> active_;
    std::shared_ptr<CodexTurn> previous_;
    std::vector<std::vector<ToviCore::LLMPart>> queuedSteer_;
    std::vector<std::vector<ToviCore::LLMPart>> unsentSteer_;
    std::set<std::string> oldTurnIds_;
    bool closed_ = false;
    // Seconds a "turn/steer" may take.
    static constexpr double steerTimeout = 10;
    ToviPlatform::ThreadGroup jobs_{"tovi.codex.turn"};
};

}  // namespace ToviModels
