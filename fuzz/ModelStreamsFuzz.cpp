// libFuzzer target: what a hostile model server can send. The bytes are
// read as an event stream and every event's data goes to the Anthropic and
// to the chat-completions stream readers (in each of their modes); the same
// bytes are also read as whole replies, as model-side JSON, as text tool
// calls and as a compact reply. Errors are values or LLMError, never a crash;
// a reader that finishes ends with exactly one done event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviModels/Anthropic/AnthropicStreamParser.h"
#include "ToviModels/OpenAI/CompactReplyScanner.h"
#include "ToviModels/OpenAI/OpenAIStreamParser.h"
#include "ToviModels/OpenAI/TextToolCalls.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviModels/Transport/JSON.h"
#include "ToviModels/Transport/SSEDecoder.h"
#include "ToviPlatform/Text/Text.h"

namespace {

using ToviCore::LLMError;
using ToviCore::LLMEvent;

std::vector<std::string> eventData(std::string_view bytes) {
    ToviModels::SSEDecoder decoder;
    std::vector<std::string> out;
    for (auto& e : decoder.feed(bytes)) out.push_back(std::move(e.data));
    for (auto& e : decoder.finish()) out.push_back(std::move(e.data));
    return out;
}

void expectOneDoneLast(const std::vector<LLMEvent>& events) {
    std::size_t done = 0;
    for (const auto& e : events) done += e.asDone() ? 1 : 0;
    if (done > 1 || (done == 1 && !events.back().asDone())) std::abort();
}

template <class Parser>
void readStream(Parser& parser, const std::vector<std::string>& data) {
    std::vector<LLMEvent> events;
    try {
        for (const auto& d : data)
            for (auto& e : parser.consume(d)) events.push_back(std::move(e));
        for (auto& e : parser.finish()) events.push_back(std::move(e));
    } catch (const LLMError&) {
        return;
    }
    expectOneDoneLast(events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const auto data = eventData(text);

    ToviModels::AnthropicStreamParser anthropic;
    readStream(anthropic, data);
    ToviModels::OpenAIStreamParser native;
    readStream(native, data);
    ToviModels::OpenAIStreamParser textCalls(true, {"computer"}, true);
    readStream(textCalls, data);
    ToviModels::OpenAIStreamParser compact(false, {}, false, std::string("computer"));
    readStream(compact, data);

    if (auto json = ToviModels::JSON::parse(text)) {
        const std::string written = json->text();
        auto again = ToviModels::JSON::parse(written);
        if (!again || again->text() != written) std::abort();
        try {
            ToviModels::AnthropicStreamParser whole;
            auto events = whole.consumeWhole(*json);
            for (auto& e : whole.finish()) events.push_back(std::move(e));
            expectOneDoneLast(events);
        } catch (const LLMError&) {}
        (void)ToviModels::AnthropicStreamParser::error(*json);
        (void)ToviModels::OpenAIStreamParser::errorText(*json);
    }
    (void)ToviModels::OpenAIStreamParser::normalized(text);

    const auto fallback = ToviModels::parseFallbackCalls(text, {});
    // Ill-formed bytes come back as U+FFFD, so the visible text is bounded
    // by the cleaned text, not the raw bytes.
    if (fallback.visible.size() > ToviPlatform::Text::sanitizeUTF8(text).size()) std::abort();
    (void)ToviModels::parseFallbackCalls(text, {"computer"});
    (void)ToviModels::firstCallMarker(text);

    ToviModels::CompactReplyScanner scanner;
    ToviModels::CompactReplyScanner chunked;
    auto out = scanner.feed(text);
    ToviModels::CompactReplyScanner::Output pieces;
    for (std::size_t at = 0; at < text.size(); at += 7) {
        auto part = chunked.feed(text.substr(at, 7));
        pieces.actions.insert(pieces.actions.end(), part.actions.begin(), part.actions.end());
        pieces.replyText += part.replyText;
    }
    if (!(pieces == out)) std::abort();
    if (scanner.whole() != chunked.whole()) std::abort();

    // Error bodies a server sends, and the key they must never show.
    (void)ToviModels::HTTP::serverMessage(text);
    const std::string key = "sk-test-0123456789abcdef";
    const LLMError error =
        ToviModels::HTTP::errorFor(400 + static_cast<std::int64_t>(size % 200), std::string(text) + key, "Server");
    const LLMError hidden = ToviModels::HTTP::hidingKey(error, key);
    if (hidden.message.find(key) != std::string::npos) std::abort();
    return 0;
}
