#include "ToviModels/Anthropic/AnthropicStreamParser.h"

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::LLMError;
using ToviCore::LLMEvent;

namespace {

std::string textOr(const JSON* value, std::string fallback = "") {
    if (value)
        if (const std::string* s = value->stringValue()) return *s;
    return fallback;
}

std::int64_t indexOf(const JSON& object) {
    if (const JSON* i = object["index"])
        if (auto v = i->intValue()) return *v;
    return 0;
}

const JSON& objectOrEmpty(const JSON* value) {
    static const JSON empty = JSON::object();
    return value ? *value : empty;
}

}  // namespace

LLMError AnthropicStreamParser::error(const JSON& value) {
    std::string message = "unknown error";
    if (value.objectValue())
        if (const JSON* m = value["message"])
            if (const std::string* s = m->stringValue()) message = *s;
    std::string type = value.objectValue() ? textOr(value["type"]) : "";
    if (type == "overloaded_error")
        return LLMError(LLMError::Kind::server, "Anthropic is overloaded. Anthropic said: " + message, 529);
    if (type == "rate_limit_error")
        return LLMError(LLMError::Kind::rateLimited, "Anthropic is rate limiting requests. Anthropic said: " + message,
                        429);
    if (type == "authentication_error" || type == "permission_error")
        return LLMError(LLMError::Kind::unauthorized, "Anthropic refused the key. Anthropic said: " + message);
    if (type == "invalid_request_error")
        return LLMError(LLMError::Kind::badReply, "Anthropic rejected the request. Anthropic said: " + message, 400);
    return LLMError(LLMError::Kind::server, "Anthropic had a problem. Anthropic said: " + message);
}

void AnthropicStreamParser::apply(const JSON& u) {
    const JSON::Object* o = u.objectValue();
    if (!o || o->empty()) return;
    std::optional<std::int64_t> cacheRead;
    if (const JSON* v = u["cache_read_input_tokens"]) cacheRead = v->intValue();
    std::int64_t cacheCreation = 0;
    if (const JSON* v = u["cache_creation_input_tokens"]) cacheCreation = v->intValue().value_or(0);
    if (const JSON* v = u["input_tokens"])
        if (auto input = v->intValue()) usage.inputTokens = *input + cacheRead.value_or(0) + cacheCreation;
    if (cacheRead) usage.cachedTokens = *cacheRead;
    if (const JSON* v = u["output_tokens"])
        if (auto output = v->intValue()) usage.outputTokens = *output;
}

std::vector<LLMEvent> AnthropicStreamParser::call(const Block& block) {
    std::string text = ToviPlatform::Text::trimmed(block.json);
    if (text.empty()) text = "{}";
    auto parsed = JSON::parse(text);
    if (parsed && parsed->objectValue()) {
        sawCall = true;
        return {LLMEvent::toolCall(ToviCore::ToolCall{block.id, block.name, text, nullptr})};
    }
    broken.push_back(block);
    return {};
}

std::vector<LLMEvent> AnthropicStreamParser::consume(std::string_view data) {
    auto parsed = JSON::parse(data);
    if (!parsed || !parsed->objectValue()) return {};
    const JSON& event = *parsed;
    const JSON* typeValue = event["type"];
    if (!typeValue || !typeValue->stringValue()) return {};
    const std::string& type = *typeValue->stringValue();

    if (type == "message_start") {
        if (const JSON* message = event["message"])
            if (message->objectValue())
                if (const JSON* u = (*message)["usage"]) apply(*u);
        return {};
    }
    if (type == "content_block_start") {
        std::int64_t index = indexOf(event);
        const JSON& block = objectOrEmpty(event["content_block"]);
        Block b{textOr(block["type"]), textOr(block["id"]), textOr(block["name"]), ""};
        blocks[index] = b;
        if (b.type == "text") {
            std::string text = textOr(block["text"]);
            if (!text.empty()) {
                sawText = true;
                return {LLMEvent::text(text)};
            }
        }
        return {};
    }
    if (type == "content_block_delta") {
        std::int64_t index = indexOf(event);
        const JSON& delta = objectOrEmpty(event["delta"]);
        std::string deltaType = textOr(delta["type"]);
        if (deltaType == "text_delta") {
            std::string text = textOr(delta["text"]);
            if (!text.empty()) {
                sawText = true;
                return {LLMEvent::text(text)};
            }
        } else if (deltaType == "input_json_delta") {
            auto it = blocks.find(index);
            if (it == blocks.end()) it = blocks.emplace(index, Block{"tool_use", "", "", ""}).first;
            it->second.json += textOr(delta["partial_json"]);
        }
        return {};
    }
    if (type == "content_block_stop") {
        auto it = blocks.find(indexOf(event));
        if (it == blocks.end()) return {};
        Block block = std::move(it->second);
        blocks.erase(it);
        if (block.type == "tool_use") return call(block);
        return {};
    }
    if (type == "message_delta") {
        if (const JSON* u = event["usage"]) apply(*u);
        if (const JSON* delta = event["delta"])
            if (const JSON* reason = (*delta)["stop_reason"])
                if (const std::string* s = reason->stringValue()) stopReason = *s;
        return {};
    }
    if (type == "error") {
        const JSON* e = event["error"];
        throw error(e ? *e : JSON::object());
    }
    return {};
}

std::vector<LLMEvent> AnthropicStreamParser::consumeWhole(const JSON& reply) {
    if (reply.objectValue()) {
        if (textOr(reply["type"]) == "error" || reply["error"]) {
            const JSON* e = reply["error"];
            throw error(e ? *e : JSON::object());
        }
        const JSON* content = reply["content"];
        if (textOr(reply["type"]) == "message" && content && content->arrayValue()) {
            if (const JSON* u = reply["usage"]) apply(*u);
            stopReason.reset();
            if (const JSON* reason = reply["stop_reason"])
                if (const std::string* s = reason->stringValue()) stopReason = *s;
            std::vector<LLMEvent> out;
            for (const JSON& element : *content->arrayValue()) {
                const JSON::Object* o = element.objectValue();
                if (!o || o->empty()) continue;
                const JSON* t = element["type"];
                if (!t || !t->stringValue()) continue;
                if (*t->stringValue() == "text") {
                    std::string text = textOr(element["text"]);
                    if (!text.empty()) {
                        sawText = true;
                        out.push_back(LLMEvent::text(text));
                    }
                } else if (*t->stringValue() == "tool_use") {
                    const JSON* input = element["input"];
                    Block block{"tool_use", textOr(element["id"]), textOr(element["name"]),
                                input ? input->text() : JSON::object().text()};
                    for (auto& e : call(block)) out.push_back(std::move(e));
                }
            }
            return out;
        }
    }
    throw LLMError(LLMError::Kind::badReply,
                   ToviCore::AssistantName::named("Anthropic sent a reply @NAME@ could not read."));
}

std::vector<LLMEvent> AnthropicStreamParser::finish() {
    std::vector<LLMEvent> out;
    for (const auto& [index, block] : blocks) {
        if (block.type == "tool_use" && !block.id.empty())
            for (auto& e : call(block)) out.push_back(std::move(e));
    }
    blocks.clear();
    if (!broken.empty()) {
        if (!stopReason)
            throw LLMError(LLMError::Kind::network, "The connection to Anthropic closed in the middle of a tool call.");
        if (*stopReason == "max_tokens") throw truncated();
        for (const Block& b : broken)
            out.push_back(LLMEvent::toolCall(ToviCore::ToolCall{b.id, b.name, b.json, nullptr}));
        broken.clear();
    }
    if (stopReason) {
        if (*stopReason == "max_tokens" && !sawText && !sawCall && out.empty()) throw truncated();
        if (*stopReason == "refusal" && !sawText) out.push_back(LLMEvent::text("The model declined this request."));
    }
    out.push_back(LLMEvent::done(usage));
    return out;
}

}  // namespace ToviModels
