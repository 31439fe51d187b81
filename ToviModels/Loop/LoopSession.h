#pragma once
// The tool-loop session over any model client: one conversation, each turn a
// sequence of model calls whose streamed tool calls run one at a time in
// stream order, with steering, interruption, one retry of transient failures
// and the shaping of the history before every model call.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviModels/Loop/LoopTurn.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviPlatform {
class Regex;
}

namespace ToviModels {

class LoopSession : public ToviCore::ModelSession, public std::enable_shared_from_this<LoopSession> {
public:
    struct Options {
        std::int64_t maxModelCalls;
        std::int64_t historyCharLimit;
        double retryDelay;  // seconds
        // Seconds: the longest wait a server's Retry-After is honoured up to before the one retry.
        double longestRetryWait;
        std::int64_t imageSlack;
        std::int64_t keepFullResults;
        std::int64_t maxPastTurns;
        std::int64_t keepPastTurns;
        std::int64_t maxSteps;
        std::int64_t keepSteps;

        // The limits the hosted back-ends give every session.
        [[nodiscard]] static Options hosted();

        bool operator==(const Options&) const = default;
    };

    // `timing` measures the retry delay.
    LoopSession(std::shared_ptr<ToviCore::LLMClient> client, ToviCore::SessionConfig config, Options options,
                Timing timing = Timing::system());
    static std::shared_ptr<LoopSession> make(std::shared_ptr<ToviCore::LLMClient> client,
                                             ToviCore::SessionConfig config, Options options,
                                             Timing timing = Timing::system());

    const Options& options() const { return options_; }
    // A copy of the history.
    [[nodiscard]] std::vector<ToviCore::LLMMessage> messages() const;

    [[nodiscard]] std::string label() const override;
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, const EventHandler& onEvent,
                              const ToolHandler& onToolCall,
                              const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, bool thinking, const EventHandler& onEvent,
                              const ToolHandler& onToolCall,
                              const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void steer(const std::vector<ToviCore::LLMPart>& parts) override;
    [[nodiscard]] std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override;
    void interrupt() override;
    // Interrupts the running turn and returns once every task of the session
    // has ended (the caller's own excepted, when a tool call or an event
    // closes it); a tool call still running is waited for.
    void close() override;
    void discardLastTurn() override;
    [[nodiscard]] bool usesCompactReplies() const override;
    void prewarm(const std::vector<ToviCore::LLMPart>& input) override;
    [[nodiscard]] bool answersAboutPictures() const override;
    std::string answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                       const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    ToviCore::PictureAnswer answerCounted(const std::string& question, const std::string& jpeg,
                                          const std::string& schema,
                                          const std::shared_ptr<ToviCore::CancelToken>& cancel) override;

    // Blocks until the tasks of the last turn (its loop and tool calls) have
    // ended; an interrupted turn's tasks wind down after the caller resumed.
    void waitUntilIdle();

    ToviCore::LLMRequest request(const std::vector<ToviCore::LLMMessage>& messages, bool thinking,
                                 std::optional<std::int64_t> outputLimit) const;
    // Empty (after trimming) or a JSON object.
    [[nodiscard]] static bool isJSONObject(std::string_view text);

    // History shaping, before every model call.
    struct BlockAt {
        std::size_t message = 0;
        std::size_t part = 0;
        ToviCore::ScreenBlock::Span span;

        bool operator==(const BlockAt&) const = default;
    };
    using Messages = std::vector<ToviCore::LLMMessage>;
    struct Shaped {
        Messages messages;
        std::int64_t start = 0;

        bool operator==(const Shaped&) const = default;
    };
    static constexpr std::string_view cameraMark = "from the Mac's camera";
    static const ToviPlatform::Regex& fenced();

    static Shaped shape(const Messages& messages, std::int64_t start, std::int64_t keepImages, const Options& options);
    [[nodiscard]] static std::int64_t imageCount(const Messages& messages, std::int64_t protectFrom);
    static Messages trimImages(const Messages& messages, std::int64_t keep, std::int64_t protectFrom);
    static Messages elideBigOutputs(const Messages& messages);
    [[nodiscard]] static std::vector<BlockAt> screenBlocks(const Messages& messages, std::optional<std::int64_t> start);
    static Messages remove(const std::vector<BlockAt>& blocks, const Messages& messages, std::string_view replacement);
    static Messages dropOldScreens(const Messages& messages, std::int64_t start);
    static Shaped trimTurnsBatched(const Messages& messages, std::int64_t start, std::int64_t limit, std::int64_t keep);
    struct StepsNote {
        std::string before;  // the text before the note, its blank line dropped
        std::int64_t count = 0;
        bool screenDropped = false;

        bool operator==(const StepsNote&) const = default;
    };
    [[nodiscard]] static std::optional<StepsNote> stepsRemovedNote(std::string_view text);
    static std::string stepsRemoved(std::int64_t count, bool screenDropped);
    static Messages trimStepsBatched(const Messages& messages, std::int64_t start, std::int64_t limit,
                                     std::int64_t keep);
    [[nodiscard]] static std::int64_t textSize(const Messages& messages);
    static Messages elideToolResults(const Messages& messages, std::int64_t keepFull);
    // Also gives how many messages were removed.
    [[nodiscard]] static std::pair<Messages, std::int64_t> capHistory(const Messages& messages, std::int64_t limit,
                                                                      std::optional<std::int64_t> current,
                                                                      std::optional<std::int64_t> keepFrom);
    // The index of the current turn's input: start when valid, else the last
    // plain user message, else 0.
    [[nodiscard]] static std::int64_t currentIndex(const Messages& messages, std::int64_t start);
    static bool isPlainUser(const ToviCore::LLMMessage& message);

private:
    ToviCore::TurnResult work(const std::shared_ptr<LoopTurn>& turn, const EventHandler& onEvent,
                              const ToolHandler& onToolCall, const std::shared_ptr<ToviCore::CancelToken>& cancel);
    // Stops the calls not started yet and waits for the running one, or until `cancel`.
    void stopQueue(const std::shared_ptr<LoopTurn>& turn, const std::string& message,
                   const ToviCore::CancelToken& cancel);
    [[nodiscard]] std::vector<std::vector<ToviCore::LLMPart>> takeSteer(const std::shared_ptr<LoopTurn>& turn);
    void returnUnsent(std::vector<std::vector<ToviCore::LLMPart>> steer, const std::shared_ptr<LoopTurn>& turn);
    // How long to wait before the one retry of a transient failure.
    [[nodiscard]] double retryWait(const ToviCore::LLMError& error) const;
    [[nodiscard]] std::int64_t imagesKept(bool thinking) const;
    Options shapingOptions() const;

    const std::shared_ptr<ToviCore::LLMClient> client_;
    const ToviCore::SessionConfig config_;
    const Options options_;
    const Timing timing_;

    mutable std::mutex lock_;
    std::vector<ToviCore::LLMMessage> history_;
    std::vector<std::vector<ToviCore::LLMPart>> queuedSteer_;
    std::vector<std::vector<ToviCore::LLMPart>> unsentSteer_;
    std::shared_ptr<LoopTurn> active_;
    std::shared_ptr<LoopTurn> lastTurn_;
    std::optional<std::int64_t> lastTurnStart_;
    bool closed_ = false;
    // The turns' loop and tool-call threads. Last: joined before the rest goes.
    ToviPlatform::ThreadGroup tasks_{"tovi.model.loop"};
};

}  // namespace ToviModels
