#pragma once
// One conversation with a live duplex model over one websocket at a time:
// the connection (one attempt shared by every caller, the ready wait, the
// recap of the conversation in each new connection's instructions, the
// waits that clear a connection before a request), the turn, the event
// loop that serves the model's words and tool calls, the end of a response
// in text-actions mode, the person's steering, interruption and closing,
// and the screen frames sent while a turn runs. Every time is read from the
// injected clock; every wait is bounded on it.
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Models/ModelProtocols.h"
#include "ToviModels/Live/LiveEventQueue.h"
#include "ToviModels/Live/LiveVocabulary.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviModels {

class LiveModelSession final : public ToviCore::ModelSession, public std::enable_shared_from_this<LiveModelSession> {
public:
    using SocketMaker = std::function<std::shared_ptr<LiveSocket>()>;

    // The most connections one turn opens before it gives up.
    static constexpr int kConnectionsPerTurn = 3;

    // Opens nothing. Made by make_shared only: the frame task holds it weakly.
    LiveModelSession(std::string label, std::unique_ptr<LiveDialect> dialect, LiveOptions options,
                     ToviCore::SessionConfig config, std::shared_ptr<LiveFrameSource> frames, SocketMaker makeSocket,
                     Timing timing = Timing::system());
    // Ends the conversation as close() does, but waits for it: the dialect's
    // close goes out and the socket is closed; the frame tasks are joined.
    ~LiveModelSession() override;
    LiveModelSession(const LiveModelSession&) = delete;
    LiveModelSession& operator=(const LiveModelSession&) = delete;

    [[nodiscard]] std::string label() const override { return label_; }
    using ModelSession::turn;
    // The token acts as interrupt().
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, const EventHandler& onEvent,
                              const ToolHandler& onToolCall,
                              const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void steer(const std::vector<ToviCore::LLMPart>& parts) override;
    [[nodiscard]] std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override;
    void interrupt() override;
    void close() override;
    [[nodiscard]] bool usesCompactReplies() const override;
    void prewarm(const std::vector<ToviCore::LLMPart>& input) override;
    std::string answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                       const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    ToviCore::PictureAnswer answerCounted(const std::string& question, const std::string& jpeg,
                                          const std::string& schema,
                                          const std::shared_ptr<ToviCore::CancelToken>& cancel) override;

    // The closing text in a tool call's arguments.
    [[nodiscard]] static std::optional<std::string> doneText(const std::string& arguments);
    // Every line break as " ⏎ ".
    [[nodiscard]] static std::string oneLine(const std::string& text);

    static const char* const closedSentence;
    static const char* const notOpenSentence;
    static const std::string foreignSentence;
    static const std::string unsettledSentence;
    static const char* const pictureSentence;

    // What tests look at.
    struct Snapshot {
        bool connected = false;
        std::int64_t connectSerial = 0;
        std::int64_t epoch = 0;
        std::int64_t inFlight = 0;
        bool textActions = false;
        bool turnActive = false;
        bool turnRunning = false;
        std::size_t queued = 0;   // events of the current connection not taken yet
        std::int64_t pushed = 0;  // events of the current connection so far
        std::vector<std::string> history;
    };
    [[nodiscard]] Snapshot snapshot() const;
    // The history as the next connection's instructions carry it.
    [[nodiscard]] std::optional<std::string> recap(std::size_t limit) const;
    // The instructions of a connection opened now.
    [[nodiscard]] std::string instructions(const std::optional<std::string>& request) const;

private:
    struct Stopped {};
    enum class Settle { quiet, unsettled, stopped };
    enum class Leave { keep, drain, abandon };
    struct Answered {};
    struct Done {
        std::optional<std::string> text;
    };
    struct StoppedByPerson {};
    using Outcome = std::variant<Answered, Done, StoppedByPerson>;
    struct FinishAnswer {
        ToviCore::TurnResult result;
    };
    struct FinishEnded {
        ToviCore::TurnResult result;
        std::optional<std::string> done;
    };
    struct FinishRefused {};
    using Finish = std::variant<FinishAnswer, FinishEnded, FinishRefused>;
    struct Attempt;
    // One run of the event loop (LiveSessionTurn.cpp).
    struct Loop;
    struct FrameRequest;
    struct Steer {
        std::string words;
        std::vector<ToviCore::LLMPart> parts;
    };

    // Connection.
    bool ensureConnected(const std::optional<std::string>& request);
    void openConnection(const std::optional<std::string>& request);
    std::optional<bool> awaitReady(LiveEventQueue& queue, double deadline);
    std::string instructionsFor(bool textActions, const std::optional<std::string>& request) const;
    void send(const std::vector<std::string>& messages);
    void dropConnection();
    Settle settleGreeting(const std::shared_ptr<LiveEventQueue>& queue);
    Settle settleStale();
    bool stopWantedLocked() const { return stopRequested_ && turnActive_; }

    // Turn.
    ToviCore::TurnResult runTurn(const std::vector<ToviCore::LLMPart>& input, const EventHandler& onEvent,
                                 const ToolHandler& onToolCall, const std::function<void()>& started);
    // A settled connection for the turn (a stale or greeting one replaced,
    // at most three tries); false when the person stopped the turn first.
    [[nodiscard]] bool connectForTurn(bool midSession, const std::string& request);
    // Sends the request, its picture and the steers that came after it; the
    // queue's count of events before them mid-session, else 0.
    std::int64_t sendRequest(const LiveEventQueue& queue, bool midSession, const std::string& request,
                             const std::optional<std::string>& picture);

    // Event loop.
    std::pair<ToviCore::TurnResult, Outcome> run(const std::shared_ptr<LiveEventQueue>& queue, std::int64_t epoch,
                                                 std::int64_t mark, bool fresh, const EventHandler& onEvent,
                                                 const ToolHandler& onToolCall);
    void leave(Leave how, LiveEventQueue& queue, std::int64_t heardThrough, bool foreign);
    std::optional<Finish> finishResponse(std::string& pending, const std::string& answerText, bool asText,
                                         std::int64_t& responses, bool mayAct, const EventHandler& onEvent,
                                         const ToolHandler& onToolCall);
    void record(const std::string& request, const Outcome& outcome, const std::string& text);
    void countSteerLocked(const std::string& words);
    std::optional<std::string> takeSteersAfterRequestLocked();
    std::string toolName() const;

    // The screen frames sent while a turn runs. The turn stops it before it
    // returns: `stop` cancels the task and waits until it no longer uses
    // the session's sleeper (a frame being taken may finish later).
    struct FrameTask {
        std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
        std::shared_ptr<ToviPlatform::JobGate> running = ToviPlatform::JobGate::make();
        void stop() const;
    };
    // The task started, or none.
    std::optional<FrameTask> startFrames();

    double now() const { return timing_.clock->now(); }

    const std::string label_;
    const std::shared_ptr<const LiveDialect> dialect_;
    const LiveOptions options_;
    const ToviCore::SessionConfig config_;
    const std::shared_ptr<LiveFrameSource> frames_;
    const SocketMaker makeSocket_;
    const Timing timing_;

    mutable std::mutex lock_;
    std::shared_ptr<LiveSocket> socket_;
    std::shared_ptr<LiveEventQueue> queue_;
    bool textActions_ = false;
    std::shared_ptr<Attempt> connecting_;
    std::int64_t connectSerial_ = 0;
    bool turnActive_ = false;
    bool turnRunning_ = false;
    bool requestOut_ = false;
    bool connectionUnasked_ = true;
    std::vector<std::string> turnSteers_;
    double lastTurnEndAt_ = 0;
    bool stopRequested_ = false;
    bool closed_ = false;
    std::int64_t epoch_ = 0;
    std::int64_t inFlight_ = 0;
    std::int64_t steersSent_ = 0;
    bool steeredThisTurn_ = false;
    double lastSteerAt_ = 0;
    std::vector<Steer> pendingSteer_;
    std::vector<std::vector<ToviCore::LLMPart>> unsentSteer_;
    std::vector<std::string> history_;

    // The frame tasks and the close task; joined by the destructor.
    ToviPlatform::ThreadGroup jobs_{"tovi.live"};
};

}  // namespace ToviModels
