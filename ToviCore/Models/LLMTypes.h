#pragma once
// The provider-neutral vocabulary of model conversations: messages and their
// parts, requests, streamed events, tool calls and results, session settings
// and turn results, and the error every model client throws.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Support/RawValue.h"

namespace ToviCore {

class ActionStream;

// Who speaks a message.
enum class LLMRole { user, assistant };

[[nodiscard]] std::string rawValue(LLMRole value);
template <>
std::optional<LLMRole> fromRaw<LLMRole>(std::string_view text);
template <>
const std::vector<LLMRole>& allCases<LLMRole>();

// One part of a message. Bytes (pictures) are held in std::string.
struct LLMPart {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Image {
        std::string jpeg;
        bool operator==(const Image&) const = default;
    };
    // A tool call the assistant made; `arguments` is the argument object as JSON text.
    struct ToolCall {
        std::string id;
        std::string name;
        std::string arguments;
        bool operator==(const ToolCall&) const = default;
    };
    // The result of the tool call with that id, with an optional JPEG picture.
    struct ToolResult {
        std::string id;
        std::string text;
        std::optional<std::string> image;
        bool operator==(const ToolResult&) const = default;
    };
    using Value = std::variant<Text, Image, ToolCall, ToolResult>;
    Value value;

    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, LLMPart>)LLMPart(T&& payload)
        : value(std::forward<T>(payload)) {}

    static LLMPart text(std::string text) { return LLMPart(Text{std::move(text)}); }
    static LLMPart image(std::string jpeg) { return LLMPart(Image{std::move(jpeg)}); }
    static LLMPart toolCall(std::string id, std::string name, std::string arguments) {
        return LLMPart(ToolCall{std::move(id), std::move(name), std::move(arguments)});
    }
    static LLMPart toolResult(std::string id, std::string text, std::optional<std::string> image = std::nullopt) {
        return LLMPart(ToolResult{std::move(id), std::move(text), std::move(image)});
    }

    // The payload of that case, or null.
    const Text* asText() const { return std::get_if<Text>(&value); }
    const Image* asImage() const { return std::get_if<Image>(&value); }
    const ToolCall* asToolCall() const { return std::get_if<ToolCall>(&value); }
    const ToolResult* asToolResult() const { return std::get_if<ToolResult>(&value); }

    bool operator==(const LLMPart&) const = default;
};

struct LLMMessage {
    LLMRole role = LLMRole::user;
    std::vector<LLMPart> parts;

    // A text part (always, even when empty), then an image part when a picture is given.
    static LLMMessage user(std::string text, std::optional<std::string> jpeg = std::nullopt);
    // One text part.
    static LLMMessage assistant(std::string text);

    bool operator==(const LLMMessage&) const = default;
};

// A tool offered to the model; `parameters` is JSON-schema text.
struct ToolSpec {
    std::string name;
    std::string description;
    std::string parameters;

    bool operator==(const ToolSpec&) const = default;
};

enum class ReasoningEffort { minimal, low, medium, high };

[[nodiscard]] std::string rawValue(ReasoningEffort value);
// The word of a service with three levels: minimal reads as "low".
[[nodiscard]] std::string threeLevelWord(ReasoningEffort value);
template <>
std::optional<ReasoningEffort> fromRaw<ReasoningEffort>(std::string_view text);
template <>
const std::vector<ReasoningEffort>& allCases<ReasoningEffort>();

// The one-object reply form: a model that takes structured replies answers
// with one JSON object instead of calling a tool.
struct CompactReply {
    std::string system;    // used instead of the ordinary system prompt
    std::string schema;    // JSON-schema text of the reply object
    std::string toolName;  // the tool name its actions are reported under

    bool operator==(const CompactReply&) const = default;
};

struct LLMRequest {
    std::string system;
    std::vector<LLMMessage> messages;  // oldest first
    std::vector<ToolSpec> tools;
    std::int64_t maxOutputTokens = 0;
    ReasoningEffort effort = ReasoningEffort::medium;
    std::optional<CompactReply> compact;
    std::optional<std::string> answerSchema;  // structured answer; never set by the constructor
    bool thinking = false;

    LLMRequest() = default;
    LLMRequest(std::string system, std::vector<LLMMessage> messages, std::vector<ToolSpec> tools,
               std::int64_t maxOutputTokens, ReasoningEffort effort, std::optional<CompactReply> compact, bool thinking)
        : system(std::move(system)),
          messages(std::move(messages)),
          tools(std::move(tools)),
          maxOutputTokens(maxOutputTokens),
          effort(effort),
          compact(std::move(compact)),
          thinking(thinking) {}

    bool operator==(const LLMRequest&) const = default;
};

struct LLMUsage {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cachedTokens = 0;  // input tokens served from the prompt cache

    bool operator==(const LLMUsage&) const = default;
};

// One call of a tool by the model. While `stream` is set the call's actions
// may still be arriving and `arguments` may be empty.
struct ToolCall {
    std::string id;
    std::string name;
    std::string arguments;
    std::shared_ptr<ActionStream> stream;

    // The stream compares by identity: both absent or the same object.
    bool operator==(const ToolCall&) const = default;
};

// One event of a streamed reply.
struct LLMEvent {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    // The reply is complete; its token counts.
    struct Done {
        LLMUsage usage;
        bool operator==(const Done&) const = default;
    };
    using Value = std::variant<Text, ToolCall, Done>;
    Value value;

    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, LLMEvent>)LLMEvent(T&& payload)
        : value(std::forward<T>(payload)) {}

    static LLMEvent text(std::string text) { return LLMEvent(Text{std::move(text)}); }
    static LLMEvent toolCall(ToolCall call) { return LLMEvent(std::move(call)); }
    static LLMEvent done(LLMUsage usage) { return LLMEvent(Done{usage}); }

    const Text* asText() const { return std::get_if<Text>(&value); }
    const ToolCall* asToolCall() const { return std::get_if<ToolCall>(&value); }
    const Done* asDone() const { return std::get_if<Done>(&value); }

    bool operator==(const LLMEvent&) const = default;
};

// The error every model client, session and back-end throws; what() is the
// sentence for the person.
class LLMError : public std::exception {
public:
    enum class Kind { notConfigured, unauthorized, rateLimited, network, server, badReply, cancelled };

    Kind kind;
    std::string message;
    std::optional<std::int64_t> status;  // HTTP status of the failed exchange
    // How long the server asked to wait before another try (its Retry-After), in seconds.
    std::optional<double> retryAfter;

    LLMError(Kind kind, std::string message, std::optional<std::int64_t> status = std::nullopt)
        : kind(kind), message(std::move(message)), status(status) {}

    const char* what() const noexcept override { return message.c_str(); }

    // Rate limits, network and server failures are worth retrying.
    [[nodiscard]] bool isTransient() const;
    // A reply cut off by its output limit.
    static LLMError cutOff();
    [[nodiscard]] bool isCutOff() const;

    bool operator==(const LLMError& other) const {
        return kind == other.kind && message == other.message && status == other.status &&
               retryAfter == other.retryAfter;
    }
};

[[nodiscard]] std::string rawValue(LLMError::Kind value);
template <>
std::optional<LLMError::Kind> fromRaw<LLMError::Kind>(std::string_view text);
template <>
const std::vector<LLMError::Kind>& allCases<LLMError::Kind>();

// An answer about a picture, with its token counts when the answerer reports them.
struct PictureAnswer {
    std::string text;
    std::optional<LLMUsage> usage;

    bool operator==(const PictureAnswer&) const = default;
};

// What one tool call came to, handed back to the session.
struct ToolResult {
    bool ok = false;
    std::string text;
    std::optional<std::string> image;  // JPEG bytes
    bool endTurn = false;
    // When set, whether the following model calls of the turn think.
    std::optional<bool> thinking;
    // At least this many output tokens in the following model call.
    std::optional<std::int64_t> outputLimit;

    bool operator==(const ToolResult&) const = default;
};

// Progress of a running turn.
struct SessionEvent {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    // Token counts of a model call just finished.
    struct Usage {
        LLMUsage usage;
        bool operator==(const Usage&) const = default;
    };
    struct RequestSent {
        bool operator==(const RequestSent&) const = default;
    };
    struct FirstToken {
        bool operator==(const FirstToken&) const = default;
    };
    using Value = std::variant<Text, Usage, RequestSent, FirstToken>;
    Value value;

    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, SessionEvent>)SessionEvent(T&& payload)
        : value(std::forward<T>(payload)) {}

    static SessionEvent text(std::string text) { return SessionEvent(Text{std::move(text)}); }
    static SessionEvent usage(LLMUsage usage) { return SessionEvent(Usage{usage}); }
    static SessionEvent requestSent() { return SessionEvent(RequestSent{}); }
    static SessionEvent firstToken() { return SessionEvent(FirstToken{}); }

    bool operator==(const SessionEvent&) const = default;
};

struct TurnResult {
    std::string text;
    LLMUsage usage;  // the whole turn
    std::int64_t modelCalls = 0;
    bool interrupted = false;
    bool limitReached = false;  // stopped at a limit before the model finished

    bool operator==(const TurnResult&) const = default;
};

struct SessionConfig {
    std::string system;
    std::vector<ToolSpec> tools;
    ReasoningEffort effort = ReasoningEffort::medium;
    std::int64_t maxOutputTokens = 0;
    std::int64_t keepImages = 0;  // newest pictures kept in the history sent
    std::optional<CompactReply> compact;
    std::optional<std::string> answerSchema;  // never set by the constructor
    // Output limit of a request that thinks (the larger of this and maxOutputTokens is used).
    std::int64_t thinkingMaxOutputTokens = 0;

    SessionConfig() = default;
    SessionConfig(std::string system, std::vector<ToolSpec> tools, ReasoningEffort effort, std::int64_t maxOutputTokens,
                  std::int64_t keepImages, std::optional<CompactReply> compact, std::int64_t thinkingMaxOutputTokens)
        : system(std::move(system)),
          tools(std::move(tools)),
          effort(effort),
          maxOutputTokens(maxOutputTokens),
          keepImages(keepImages),
          compact(std::move(compact)),
          thinkingMaxOutputTokens(thinkingMaxOutputTokens) {}

    bool operator==(const SessionConfig&) const = default;
};

// The marker that tags a handed-back steering message as possibly undelivered.
namespace UnsentSteer {

// A text part: U+2063, "tovi:steer-unconfirmed", U+2063.
const LLMPart& unconfirmed();

struct Read {
    std::vector<LLMPart> parts;
    bool unconfirmed = false;
    bool operator==(const Read&) const = default;
};
// Strips the marker when it is the last part.
Read read(std::vector<LLMPart> parts);

}  // namespace UnsentSteer

}  // namespace ToviCore
