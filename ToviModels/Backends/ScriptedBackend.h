#pragma once
// A back-end whose model is a script of canned replies, played one per model
// request as the events a real client streams; sessions on it are ordinary
// loop sessions.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviModels/Loop/LoopSession.h"

namespace ToviModels {

class ScriptedClient;

// One scripted answer to a question about a picture: its text and usage, or
// the error the question fails with.
struct PictureStep {
    std::variant<ToviCore::PictureAnswer, ToviCore::LLMError> value;

    static PictureStep answer(std::string text,
                              std::optional<ToviCore::LLMUsage> usage = ToviCore::LLMUsage{50, 5, 0}) {
        return PictureStep{ToviCore::PictureAnswer{std::move(text), usage}};
    }
    static PictureStep fail(ToviCore::LLMError error) { return PictureStep{std::move(error)}; }
    bool operator==(const PictureStep&) const = default;
};

// What the scripted model does beyond plain replies, for tests of the paths
// that need more; all off for the demo model.
struct ScriptedForms {
    // Answers in the one-object form wherever the request offers it.
    bool compact = false;
    // Answers questions about pictures from `answers`, in order; once they
    // run out a question fails as an unreadable reply.
    bool pictures = false;
    std::vector<PictureStep> answers;
};

// A question about a picture as the scripted model received it.
struct PictureQuestion {
    std::string question;
    std::string jpeg;
    std::string schema;
    bool operator==(const PictureQuestion&) const = default;
};

class ScriptedBackend : public ToviCore::ModelBackend {
public:
    struct Step {
        // One tool call; `arguments` is JSON text.
        struct Tool {
            std::string name;
            std::string arguments;
            bool operator==(const Tool&) const = default;
        };
        // Several complete calls with their own ids.
        struct Tools {
            std::vector<ToviCore::ToolCall> calls;
            bool operator==(const Tools&) const = default;
        };
        struct Text {
            std::string text;
            bool operator==(const Text&) const = default;
        };
        struct Fail {
            ToviCore::LLMError error;
            bool operator==(const Fail&) const = default;
        };
        // A one-object reply streamed action by action (only where the
        // request offers the one-object form and the client's forms take it):
        // one tool call under the form's tool name whose action stream gets
        // each action JSON in turn, then ends with `text` as the whole reply.
        struct Actions {
            std::vector<std::string> actions;
            std::optional<std::string> text;
            bool operator==(const Actions&) const = default;
        };
        using Value = std::variant<Tool, Tools, Text, Fail, Actions>;
        Value value;

        static Step tool(std::string name, std::string arguments) {
            return Step{Tool{std::move(name), std::move(arguments)}};
        }
        static Step tools(std::vector<ToviCore::ToolCall> calls) { return Step{Tools{std::move(calls)}}; }
        static Step text(std::string text) { return Step{Text{std::move(text)}}; }
        static Step fail(ToviCore::LLMError error) { return Step{Fail{std::move(error)}}; }
        static Step streamed(std::vector<std::string> actions, std::optional<std::string> text = std::nullopt) {
            return Step{Actions{std::move(actions), std::move(text)}};
        }

        bool operator==(const Step&) const = default;
    };

    // Durations in seconds; `timing` measures the latency, the chunk delay
    // and the sessions' retry delay.
    ScriptedBackend(std::vector<Step> steps, double latency = 0, double chunkDelay = 0, std::string label = "Scripted",
                    bool thinks = false, Timing timing = Timing::system());

    // The options every session gets.
    static LoopSession::Options sessionOptions();

    const std::string label_;
    const std::shared_ptr<ScriptedClient> client;

    [[nodiscard]] std::vector<ToviCore::LLMRequest> requests() const;
    // Turns on forms the demo model lacks; set before the first session.
    void setForms(ScriptedForms forms);

    [[nodiscard]] std::string label() const override { return label_; }
    void warm() override {}
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void shutdown() override {}

private:
    Timing timing_;
};

class ScriptedClient : public ToviCore::LLMClient {
public:
    using Step = ScriptedBackend::Step;

    ScriptedClient(std::vector<Step> steps, double latency = 0, double chunkDelay = 0, std::string label = "Scripted",
                   bool thinks = false, Timing timing = Timing::system());

    const std::string label_;

    [[nodiscard]] std::vector<ToviCore::LLMRequest> requests() const;

    [[nodiscard]] std::string label() const override { return label_; }
    void stream(const ToviCore::LLMRequest& request, const EventHandler& onEvent,
                const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    std::string answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                       ToviCore::ReasoningEffort effort, const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    ToviCore::PictureAnswer answerCounted(const std::string& question, const std::string& jpeg,
                                          const std::string& schema, ToviCore::ReasoningEffort effort,
                                          const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] bool supportsThinking() const override { return supportsThinking_; }
    [[nodiscard]] bool usesCompactReplies(const ToviCore::LLMRequest& request) const override;
    [[nodiscard]] bool answersAboutPictures() const override;

    void setForms(ScriptedForms forms);
    // Called with each reply before it is played and the request it answers,
    // so a script can fill in what it only learns from the request (such as
    // the id an element has on the screen it was sent).
    using Prepare = std::function<void(Step& reply, const ToviCore::LLMRequest& request)>;
    void setPrepare(Prepare prepare);
    // The usage each reply reports (100 tokens in, 10 out); none: a script
    // played for the person, which is no model and counts no tokens.
    void reportUsage(std::optional<ToviCore::LLMUsage> usage);
    // The picture questions received so far, in order.
    [[nodiscard]] std::vector<PictureQuestion> pictureQuestions() const;

private:
    mutable std::mutex lock_;
    ScriptedForms forms_;
    Prepare prepare_;
    std::vector<PictureQuestion> pictureQuestions_;
    std::vector<Step> steps_;
    std::vector<ToviCore::LLMRequest> requests_;
    std::optional<ToviCore::LLMUsage> usage_ = ToviCore::LLMUsage{100, 10, 0};
    std::int64_t counter_ = 0;
    const double latency_;
    const double chunkDelay_;
    const bool supportsThinking_;
    const Timing timing_;
};

// The verdict of a model self-test.
struct SelfTestResult {
    bool ok = false;
    double ms = 0;
    std::string detail;

    bool operator==(const SelfTestResult&) const = default;
};

// Opens a session, has the model call a test tool once and answer, and
// reports the time to the first token with one sentence. Never throws.
SelfTestResult selfTest(ToviCore::ModelBackend& backend, double timeoutSeconds, Timing timing = Timing::system());
// The sentence for a failure.
[[nodiscard]] std::string selfTestDetail(const std::exception& error);

}  // namespace ToviModels
