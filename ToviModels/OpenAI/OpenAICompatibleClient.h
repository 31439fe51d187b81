#pragma once
// The client of every server that speaks OpenAI-style chat completions
// (OpenAI, OpenRouter, Google's compatible endpoint, self-hosted and local
// servers): configuration and presets, request bodies, the streaming
// operation with its fallbacks, and the side requests.
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Support/RawValue.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviModels/Transport/JSON.h"
#include "ToviModels/OpenAI/OpenAIStreamParser.h"

namespace ToviModels {

// Set with designated initializers; unnamed fields keep the defaults below.
struct OpenAICompatibleConfig {
    // The key that carries the output limit.
    enum class MaxTokensField { maxTokens, maxCompletionTokens };

    std::string baseURL;
    std::optional<std::string> apiKey;  // no Authorization header when absent
    std::string model;
    std::string providerName;
    std::map<std::string, std::string> extraHeaders;  // set after all others
    std::map<std::string, JSON> extraBody;            // merged into every body last
    bool imagesInToolMessages = false;
    bool supportsTools = true;
    bool autoDetectToolSupport = false;
    std::optional<bool> parallelToolCalls;
    bool sendReasoningEffort = false;
    std::optional<std::string> reasoningEffortOverride;
    std::optional<std::string> thinkingEffort;  // absent, blank or "off": no thinking
    MaxTokensField maxTokensField = MaxTokensField::maxTokens;
    double requestTimeout = 60;  // seconds; also each stream's stall limit
    bool compactReplies = false;
    bool prewarms = false;
    bool locates = false;
    // What a 401 or 403 reads as, in place of the server's own words.
    std::optional<std::string> refusedSentence;

    bool operator==(const OpenAICompatibleConfig&) const = default;
};

class OpenAICompatibleClient : public ToviCore::LLMClient {
public:
    using Config = OpenAICompatibleConfig;
    using Extras = std::map<std::string, JSON>;

    // A compact-reply attempt the server could not hold to.
    struct CompactUnsupported : std::exception {
        bool certain = false;
        std::optional<ToviCore::LLMError> cause;
        CompactUnsupported(bool certain, std::optional<ToviCore::LLMError> cause)
            : certain(certain), cause(std::move(cause)) {}
        const char* what() const noexcept override { return "compact replies unsupported"; }
    };

    explicit OpenAICompatibleClient(Config config, Timing timing = Timing::system());
    ~OpenAICompatibleClient() override;

    // A typed server address as a base URL.
    [[nodiscard]] static std::string url(std::string_view text);

    static std::shared_ptr<OpenAICompatibleClient> openAI(const std::string& model, const std::string& key);
    static std::shared_ptr<OpenAICompatibleClient> openRouter(const std::string& model, const std::string& key);
    static std::shared_ptr<OpenAICompatibleClient> gemini(const std::string& model, const std::string& key);
    static std::shared_ptr<OpenAICompatibleClient> selfHosted(const std::string& baseURL, const std::string& model,
                                                              const std::optional<std::string>& apiKey);
    static std::shared_ptr<OpenAICompatibleClient> ollama(const std::string& model);
    static std::shared_ptr<OpenAICompatibleClient> lmStudio(const std::string& model);

    // ToviCore::LLMClient
    [[nodiscard]] std::string label() const override;
    void stream(const ToviCore::LLMRequest& request, const EventHandler& onEvent,
                const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void warm() override;
    void prewarm(const ToviCore::LLMRequest& request) override;
    [[nodiscard]] bool usesCompactReplies(const ToviCore::LLMRequest& request) const override;
    bool answersAboutPictures() const override { return config.locates; }
    std::string answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                       ToviCore::ReasoningEffort effort, const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    ToviCore::PictureAnswer answerCounted(const std::string& question, const std::string& jpeg,
                                          const std::string& schema, ToviCore::ReasoningEffort effort,
                                          const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] bool supportsThinking() const override;

    [[nodiscard]] bool usesTextToolFallback() const;
    // The model ids the server offers, in its order. Throws LLMError.
    std::vector<std::string> listModels(const std::shared_ptr<ToviCore::CancelToken>& cancel = nullptr);

    // The HTTP request for a path under the base address: GET without a
    // body, else a POST of the body with the schema spliced in.
    HTTPRequest makeURLRequest(const std::string& path, const std::optional<JSON>& body,
                               const std::optional<std::string>& schema) const;

    // Bodies and their pieces; pure.
    static JSON body(const ToviCore::LLMRequest& request, const Config& config, std::optional<bool> fallback,
                     const Extras& extras);
    static JSON::Array chatMessages(const std::vector<ToviCore::LLMMessage>& messages, const Config& config,
                                    bool fallback, const Extras& extras);
    static JSON compactBody(const ToviCore::LLMRequest& request, const ToviCore::CompactReply& compact,
                            const Config& config);
    static JSON::Array compactMessages(const std::vector<ToviCore::LLMMessage>& messages);
    static JSON contentArray(const JSON::Array& parts);
    [[nodiscard]] static std::string fallbackToolPrompt(const std::vector<ToviCore::ToolSpec>& tools);
    static std::string withSchema(const JSON& body, const std::optional<std::string>& schema);
    [[nodiscard]] static std::optional<std::string> reasoningEffort(const ToviCore::LLMRequest& request,
                                                                    const Config& config);
    static JSON pictureBody(const std::string& question, const std::string& jpeg, ToviCore::ReasoningEffort effort,
                            const Config& config);
    // The warm-up copy of a body: not streamed, one output token.
    static JSON prewarmBody(JSON body, const Config& config);

    static ToviCore::PictureAnswer readPictureAnswer(std::string_view body, const std::string& provider);
    [[nodiscard]] static std::vector<std::string> readModelList(std::string_view body, const std::string& provider);
    static bool rejectsSchema(const ToviCore::LLMError& error);
    [[nodiscard]] static bool rejectsTools(const ToviCore::LLMError& error);

    // What the client has learned about its server (each read under the lock).
    [[nodiscard]] bool toolsOff() const;
    bool compactOff() const;
    [[nodiscard]] bool thinkingRefused() const;
    int streamingCount() const;
    Extras callExtras() const;

    const Config config;

private:
    using Emit = EventEmitter;
    using Cancel = std::shared_ptr<ToviCore::CancelToken>;

    void produce(const ToviCore::LLMRequest& request, const Emit& emit, const Cancel& cancel);
    void runCompact(const ToviCore::LLMRequest& request, const Emit& emit, const Cancel& cancel);
    void run(const ToviCore::LLMRequest& request, bool fallback, bool detect, const Emit& emit, const Cancel& cancel);
    // Sends one streamed request and passes the parser's events on.
    void exchange(const HTTPRequest& request, OpenAIStreamParser& parser, const Emit& emit, const Cancel& cancel);
    void exchangeOnce(const HTTPRequest& request, OpenAIStreamParser& parser, const Emit& emit, const Cancel& cancel);
    // The error with every copy of the key taken out of its sentence.
    ToviCore::LLMError scrubbed(ToviCore::LLMError error) const;
    void giveUpCompact();
    void markThinkingRefused();
    // Keeps the extras of the reply's calls, oldest dropped beyond 400.
    void rememberExtras(const OpenAIStreamParser& parser);

    std::shared_ptr<HTTPSession> session_;
    Timing timing_;
    mutable std::mutex lock_;
    bool toolsOff_ = false;
    bool compactOff_ = false;
    bool thinkingRefused_ = false;
    std::shared_ptr<ToviCore::CancelToken> warmTask_;
    int streaming_ = 0;
    Extras callExtras_;
    std::deque<std::string> extraOrder_;
};

[[nodiscard]] std::string rawValue(OpenAICompatibleConfig::MaxTokensField value);

}  // namespace ToviModels

namespace ToviCore {

template <>
std::optional<ToviModels::OpenAICompatibleConfig::MaxTokensField>
fromRaw<ToviModels::OpenAICompatibleConfig::MaxTokensField>(std::string_view text);
template <>
const std::vector<ToviModels::OpenAICompatibleConfig::MaxTokensField>&
allCases<ToviModels::OpenAICompatibleConfig::MaxTokensField>();

}  // namespace ToviCore
