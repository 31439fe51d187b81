/*
 * Translates between the JSON of the app server's messages and the engine's own types, in both
 * directions, and keeps no state between calls. Outgoing parts and tool results become typed
 * items, with pictures carried inside the message as base64 data URLs. Incoming values are checked
 * for their shape before they are used, and a missing or mistyped member leads to a default, a
 * skipped entry or an empty result.
 */
#include "ToviModels/Codex/CodexReading.h"

#include <string_view>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels::CodexReading {

using ToviCore::LLMError;
using ToviCore::LLMPart;

namespace {

const char* const jpegPrefix = "data:image/jpeg;base64,";

JSON textItem(const std::string& text) {
    return JSON::object({{"type", "text"}, {"text", text}, {"text_elements", JSON::array()}});
}
JSON imageItem(const std::string& jpeg) {
    return JSON::object({{"type", "image"}, {"url", jpegPrefix + ToviPlatform::Crypto::base64Encode(jpeg)}});
}

// Null covers both an absent member and one that is not a string, so callers need a single test.
// The pointer is borrowed from `json` and must not outlive it.
const std::string* stringMember(const JSON& json, std::string_view key) {
    const JSON* member = json[key];
    return member ? member->stringValue() : nullptr;
}

// Changes only the bytes A to Z, so the locale plays no part and UTF-8 letters outside ASCII stay
// as they are.
std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> phrases) {
    for (const char* phrase : phrases)
        if (text.find(phrase) != std::string::npos) return true;
    return false;
}

}  // namespace

// Keeps the order of the parts. A tool result with a picture gives two items, text first, so a
// text part followed by such a result becomes text, text, image.
std::vector<JSON> userInput(const std::vector<LLMPart>& parts) {
    std::vector<JSON> items;
    for (const LLMPart& part : parts) {
        if (auto* text = part.asText()) {
            items.push_back(textItem(text->text));
        } else if (auto* image = part.asImage()) {
            items.push_back(imageItem(image->jpeg));
        } else if (auto* result = part.asToolResult()) {
            items.push_back(textItem(result->text));
            if (result->image) items.push_back(imageItem(*result->image));
        }
    }
    // The list is never empty: without any usable part the turn still gets this one text item.
    if (items.empty()) items.push_back(textItem("Continue."));
    return items;
}

// The kind is picked from words in the message, and the first group that matches wins: "Rate limit
// reached, log in again" is rateLimited, not unauthorized. Only the lowered copy is searched; the
// person sees the message in its own case.
LLMError errorFrom(const JSON& json) {
    const std::string* said = json.objectValue() ? stringMember(json, "message") : nullptr;
    const std::string message = said ? *said : "Codex reported an error.";
    // The phrases are ASCII, so ASCII case folding finds them in any case.
    const std::string lower = asciiLower(message);
    if (containsAny(lower, {"usage limit", "rate limit", "too many requests"}))
        return LLMError(LLMError::Kind::rateLimited, "ChatGPT plan limit reached: " + message);
    if (containsAny(lower, {"unauthorized", "log in", "login"}))
        return LLMError(LLMError::Kind::unauthorized,
                        "Codex is not signed in: " + message + " Run `codex login` in Terminal.");
    return LLMError(LLMError::Kind::server, "Codex said: " + message);
}

std::vector<ModelInfo> modelList(const JSON& reply) {
    const JSON::Array* entries = nullptr;
    if (reply.objectValue()) {
        // "models" is read only when "data" is missing or not an array, so an empty "data" array
        // gives an empty list.
        if (const JSON* data = reply["data"]; data && data->arrayValue())
            entries = data->arrayValue();
        else if (const JSON* models = reply["models"]; models && models->arrayValue())
            entries = models->arrayValue();
    }
    std::vector<ModelInfo> out;
    if (!entries) return out;
    for (const JSON& entry : *entries) {
        if (!entry.objectValue()) continue;
        const std::string* id = stringMember(entry, "id");
        if (!id) id = stringMember(entry, "model");
        if (!id) continue;
        // The id stands in as the display name until the entry supplies one.
        ModelInfo info{.id = *id, .displayName = *id, .serviceTiers = {}, .isDefault = false};
        if (const JSON* tiers = entry["serviceTiers"]; tiers && tiers->arrayValue())
            for (const JSON& tier : *tiers->arrayValue()) {
                // A tier may be a plain string or an object with an "id": ["a", {"id": "b"}] gives
                // a and b. Other shapes are skipped.
                if (const std::string* name = tier.stringValue())
                    info.serviceTiers.push_back(*name);
                else if (const std::string* tierId = tier.objectValue() ? stringMember(tier, "id") : nullptr)
                    info.serviceTiers.push_back(*tierId);
            }
        if (const std::string* name = stringMember(entry, "displayName")) info.displayName = *name;
        if (const JSON* isDefault = entry["isDefault"]; isDefault && isDefault->boolValue())
            info.isDefault = *isDefault->boolValue();
        out.push_back(std::move(info));
    }
    return out;
}

// The arguments travel on as JSON text, and anything but an object becomes "{}". A missing tool
// name stays empty for the handler to deal with.
ToviCore::ToolCall toolCall(const JSON& params, const std::string& freshId) {
    const std::string* callId = params.objectValue() ? stringMember(params, "callId") : nullptr;
    const std::string* tool = params.objectValue() ? stringMember(params, "tool") : nullptr;
    const JSON* arguments = params.objectValue() ? params["arguments"] : nullptr;
    return ToviCore::ToolCall{.id = callId ? *callId : freshId,
                              .name = tool ? *tool : "",
                              .arguments = arguments && arguments->objectValue() ? arguments->text() : "{}",
                              .stream = nullptr};
}

ToviCore::LLMUsage lastUsage(const JSON& params) {
    const JSON* usage = params.objectValue() ? params["tokenUsage"] : nullptr;
    const JSON* last = usage && usage->objectValue() ? (*usage)["last"] : nullptr;
    if (!last || !last->objectValue()) return {};
    auto count = [&](std::string_view key) -> std::int64_t {
        // A count that is missing or not a whole number reads as 0 and leaves the other counts
        // usable.
        const JSON* value = (*last)[key];
        std::optional<std::int64_t> whole = value ? value->intValue() : std::nullopt;
        return whole ? *whole : 0;
    };
    return ToviCore::LLMUsage{.inputTokens = count("inputTokens"),
                              .outputTokens = count("outputTokens"),
                              .cachedTokens = count("cachedInputTokens")};
}

JSON toolAnswer(const ToviCore::ToolResult& result) {
    const std::string text = !result.text.empty() ? result.text : result.ok ? "done" : "failed";
    JSON::Array items{JSON::object({{"type", "inputText"}, {"text", text}})};
    if (result.image)
        items.push_back(JSON::object(
            {{"type", "inputImage"}, {"imageUrl", jpegPrefix + ToviPlatform::Crypto::base64Encode(*result.image)}}));
    return JSON::object({{"contentItems", JSON::array(std::move(items))}, {"success", result.ok}});
}

JSON failedToolAnswer(const std::string& text) {
    return JSON::object(
        {{"contentItems", JSON::array({JSON::object({{"type", "inputText"}, {"text", text}})})}, {"success", false}});
}

}  // namespace ToviModels::CodexReading
