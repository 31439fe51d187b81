#pragma once
// What every piece of the live back-end shares: the event a wire dialect
// reads out of one server message, the action mode, the options, the
// silent audio every media message carries, and the three contracts of a
// wire dialect, the socket and the source of screen frames. Nothing here
// owns a thread or a lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Support/RawValue.h"
#include "ToviModels/Transport/JSON.h"

namespace ToviModels {

// One thing a server message (or the session) says.
struct LiveEvent {
    // The server took the session; whether it takes tool calls, when it says.
    struct Ready {
        std::optional<bool> toolCalls;
        bool operator==(const Ready&) const = default;
    };
    struct ResponseStarted {
        std::optional<std::string> id;
        bool operator==(const ResponseStarted&) const = default;
    };
    // A piece of the reply text, never empty.
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct ToolCall {
        std::string id;
        std::string name;
        std::string arguments;  // JSON text
        std::optional<std::string> responseID;
        bool operator==(const ToolCall&) const = default;
    };
    struct Failed {
        std::string code;
        std::string message;
        std::optional<int> refusedStatus;  // the status that refused the upgrade, when one did
        bool operator==(const Failed&) const = default;
    };
    struct ResponseDone {
        bool operator==(const ResponseDone&) const = default;
    };
    struct ResponseCancelled {
        bool operator==(const ResponseCancelled&) const = default;
    };
    struct Reconnect {
        bool operator==(const Reconnect&) const = default;
    };
    struct Closed {
        bool operator==(const Closed&) const = default;
    };
    // Nothing the session can use.
    struct Other {
        bool operator==(const Other&) const = default;
    };
    struct Interrupted {
        bool operator==(const Interrupted&) const = default;
    };
    using Value = std::variant<Ready, ResponseStarted, Text, ToolCall, Failed, ResponseDone, ResponseCancelled,
                               Reconnect, Closed, Other, Interrupted>;
    Value value;

    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, LiveEvent>)LiveEvent(T&& payload)
        : value(std::forward<T>(payload)) {}

    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&value);
    }
    // One of responseStarted, text, toolCall, responseDone, responseCancelled.
    [[nodiscard]] bool isModelEvent() const;

    bool operator==(const LiveEvent&) const = default;
};

// How the live model acts.
enum class LiveActions { tools, text, automatic };

struct LiveOptions {
    std::string model;
    LiveActions actions = LiveActions::tools;
    double framePeriod = 0;  // seconds between frames; zero or less sends none
    std::int64_t frameMaxEdge = 0;
    double frameQuality = 0;
    double quietSeconds = 0;
    double responseTimeout = 0;
    double connectTimeout = 0;
    double drainTimeout = 0;
    double turnLimit = 0;
    // Said for an upgrade refused with 401 or 403, in place of the
    // socket's sentence: the key may be stored where it could not be read.
    std::optional<std::string> refusedSentence;

    // The settings both live back-ends use, for one model and action mode.
    [[nodiscard]] static LiveOptions standard(std::string model, LiveActions actions);

    bool operator==(const LiveOptions&) const = default;
};

// The silence every media message carries: 16-bit mono PCM at 16 kHz,
// all zero, Base64.
namespace LiveAudio {

struct Second {
    std::int64_t bytes;
    std::string b64;
};
// One second, made once on first use.
[[nodiscard]] const Second& cachedSecond();
// `seconds` of silence (rounded to whole samples; none for zero, negative or
// non-finite durations, and at most one minute's worth).
[[nodiscard]] std::string silence(double seconds);

}  // namespace LiveAudio

// One wire dialect: a pure translator. Every message it writes is a list of
// compact JSON texts, sent in order, one text message each.
class LiveDialect {
public:
    virtual ~LiveDialect() = default;
    [[nodiscard]] virtual std::unique_ptr<LiveDialect> clone() const = 0;

    [[nodiscard]] virtual std::string name() const = 0;
    // The server speaks first (its ready comes before the setup).
    [[nodiscard]] virtual bool greetsFirst() const = 0;
    // The server marks the end of every response.
    [[nodiscard]] virtual bool signalsResponseEnd() const = 0;
    // The server takes new text on an open connection.
    [[nodiscard]] virtual bool takesTextMidSession() const = 0;

    [[nodiscard]] virtual std::vector<std::string> setup(const std::string& model, const std::string& instructions,
                                                         const std::vector<ToviCore::ToolSpec>& tools,
                                                         bool toolCalls) const = 0;
    [[nodiscard]] virtual std::vector<std::string> userText(const std::string& words) const = 0;
    // `frame` holds JPEG bytes.
    [[nodiscard]] virtual std::vector<std::string> media(const std::optional<std::string>& frame,
                                                         double seconds) const = 0;
    [[nodiscard]] virtual std::vector<std::string> toolResult(const std::string& id, const std::string& name,
                                                              const ToviCore::ToolResult& result) const = 0;
    [[nodiscard]] virtual std::vector<std::string> cancel() const = 0;
    [[nodiscard]] virtual std::vector<std::string> close() const = 0;
    // One server message; never fails (what it cannot read is other).
    [[nodiscard]] virtual LiveEvent parse(std::string_view message) const = 0;
};

// The live connection. Held by shared_ptr.
class LiveSocket {
public:
    using MessageHandler = std::function<void(const std::string&)>;
    // Why a connection ended: a sentence naming the error, and the status
    // that refused the upgrade, when one did.
    struct Ending {
        std::string sentence;
        std::optional<int> refusedStatus;
    };
    // The error, or nothing when close() ended it.
    using CloseHandler = std::function<void(std::optional<Ending>)>;

    virtual ~LiveSocket() = default;
    // Starts connecting and delivering text messages; returns at once.
    // Throws ToviCore::LLMError.
    virtual void open(MessageHandler onMessage, CloseHandler onClose) = 0;
    // Returns once the text has been sent. Throws ToviCore::LLMError.
    virtual void send(const std::string& text) = 0;
    // Closes at once; never fails; later sends fail.
    virtual void close() = 0;
};

// The screen frames of a live session.
class LiveFrameSource {
public:
    virtual ~LiveFrameSource() = default;
    // JPEG bytes whose longer edge is at most maxEdge, or nothing.
    [[nodiscard]] virtual std::optional<std::string> frame(std::int64_t maxEdge, double quality) = 0;
};

// The tool object both dialects offer for one tool: its schema text read as
// a JSON object, else the empty object schema.
[[nodiscard]] JSON liveTool(const ToviCore::ToolSpec& tool);
// A finished call in either dialect: "call_id" (else a fresh UUID), "name"
// (else empty), "arguments" (the text itself, another value's compact text,
// "{}" when missing or empty) and, where the dialect has it, "response_id".
[[nodiscard]] LiveEvent::ToolCall liveToolCall(const JSON& message, bool readsResponseID);
// The string member `key`, when it is a string.
[[nodiscard]] const std::string* liveString(const JSON& object, std::string_view key);

}  // namespace ToviModels

namespace ToviCore {
[[nodiscard]] std::string rawValue(ToviModels::LiveActions value);
template <>
std::optional<ToviModels::LiveActions> fromRaw<ToviModels::LiveActions>(std::string_view text);
}  // namespace ToviCore
