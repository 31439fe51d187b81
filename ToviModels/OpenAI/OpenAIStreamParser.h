#pragma once
// Reads one chat-completions reply (streamed chunks or one whole reply)
// into text, complete tool calls and one done event, in three modes: native
// tool calls, tool calls written as text, and compact replies whose actions
// stream into an ActionStream.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviModels/OpenAI/CompactReplyScanner.h"
#include "ToviModels/Transport/JSON.h"
#include "ToviModels/OpenAI/TextToolCalls.h"
#include "ToviModels/OpenAI/ThinkFilter.h"

namespace ToviModels {

class OpenAIStreamParser {
public:
    using Events = std::vector<ToviCore::LLMEvent>;

    struct PartialCall {
        std::optional<std::string> id;
        std::string name;
        std::string args;
        std::optional<JSON> extra;

        bool operator==(const PartialCall&) const = default;
    };

    OpenAIStreamParser(bool fallbackTools = false, std::set<std::string> toolNames = {}, bool detectTextCalls = false,
                       std::optional<std::string> compactTool = std::nullopt);

    // One event's data, or one whole reply as JSON text. Throws LLMError.
    Events consume(std::string_view data);
    // Ends the reply; the done event comes last (none when compactFailed).
    // Throws LLMError.
    Events finish();

    // Arguments text as sent on: "{}" for empty or null, an object as is, a
    // quoted object unwrapped; nothing when incomplete.
    [[nodiscard]] static std::optional<std::string> normalized(std::string_view args);
    static ToviCore::LLMError truncated() { return ToviCore::LLMError::cutOff(); }
    // A server's "error" value as text: the string itself, an object's string
    // "message", else "unknown error".
    [[nodiscard]] static std::string errorText(const JSON& error);

    std::vector<PartialCall> calls;
    std::size_t emittedUpTo = 0;
    std::map<std::int64_t, std::size_t> positionForIndex;
    std::optional<std::size_t> lastPosition;
    ToviCore::LLMUsage usage;
    std::int64_t synthesized = 0;
    bool anyCallEmitted = false;
    bool shownAny = false;
    std::optional<std::string> finishReason;
    bool sawChoice = false;
    std::map<std::string, JSON> extras;
    std::vector<std::string> extraIds;  // the ids of extras in the order their calls were emitted
    bool foundTextCalls = false;
    bool fallbackTools = false;
    std::set<std::string> toolNames;
    bool detectTextCalls = false;
    ThinkFilter think;
    std::string fullText;
    std::size_t shownCount = 0;  // bytes of fullText already shown
    std::optional<std::string> compactTool;
    CompactReplyScanner scanner;
    bool atEnd = false;
    std::shared_ptr<ToviCore::ActionStream> actionStream;
    std::string doneShown;
    bool compactFailed = false;

private:
    void text(std::string_view delta, Events& out);
    void visible(const std::string& text, Events& out);
    void showText(std::string text, Events& out);
    void addCallFragment(const JSON& fragment, Events& out);
    void emit(std::size_t upTo, bool atEnd, Events& out);
    [[nodiscard]] bool nothingShown() const;
    // Compact replies.
    void routeCompact(std::string_view delta, Events& out);
    void compactText(std::string_view text, Events& out);
    void push(std::string action, Events& out);
    // False when the reply was no compact reply (compactFailed).
    [[nodiscard]] bool finishCompact(Events& out);
};

}  // namespace ToviModels
