// The JSON bodies of chat-completions requests.
#include <algorithm>

#include "ToviModels/OpenAI/OpenAICompatibleClient.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRequest;
using ToviCore::LLMRole;
namespace Text = ToviPlatform::Text;

namespace {

// compactBody and pictureBody put this string where the schema belongs, and withSchema swaps it
// for the schema's own text after serialization. The schema then goes out exactly as given instead
// of being parsed and written again.
constexpr const char* schemaPlaceholder = "__tovi_reply_schema__";

JSON textPart(const std::string& text) { return JSON::object({{"type", "text"}, {"text", text}}); }

JSON imagePart(const std::string& jpeg) {
    return JSON::object(
        {{"type", "image_url"},
         {"image_url", JSON::object({{"url", "data:image/jpeg;base64," + ToviPlatform::Crypto::base64Encode(jpeg)}})}});
}

std::string blankTrimmed(std::string_view s) { return Text::trimmed(s, Text::CharSet::whitespaces); }

std::string maxTokensKey(const OpenAICompatibleConfig& config) { return rawValue(config.maxTokensField); }

// The schema is either a parsed value, as body passes it, or the placeholder string, which still
// has to go through withSchema.
JSON responseFormat(const std::string& name, JSON schema) {
    return JSON::object(
        {{"type", "json_schema"},
         {"json_schema", JSON::object({{"name", name}, {"strict", true}, {"schema", std::move(schema)}})}});
}

// A tool's parameters as an object schema.
JSON parameters(const ToviCore::ToolSpec& tool) {
    // Text that doesn't parse, or that parses to something other than an object, such as an array,
    // gives way to a schema with no properties.
    if (auto parsed = JSON::parse(tool.parameters); parsed && parsed->objectValue()) return *parsed;
    return JSON::object({{"type", "object"}, {"properties", JSON::object()}});
}

// Arguments text as a JSON value: parsed, or an empty object.
JSON argumentValue(const std::string& arguments) {
    // Blank text and broken JSON both end as {}. A value that parses is returned whatever its
    // type, so [1] stays an array.
    std::string text = Text::trimmed(arguments);
    if (!text.empty())
        if (auto parsed = JSON::parse(text)) return *parsed;
    return JSON::object();
}

// An entry of extraBody replaces the whole value under its key; nested objects aren't combined.
// The body builders call this last, so a configured "temperature" of 1 wins over the 0 set by
// compactBody.
void merge(JSON::Object& body, const OpenAICompatibleConfig& config) {
    for (const auto& [key, value] : config.extraBody) body[key] = value;
}

std::string resultText(const std::string& text) { return text.empty() ? "done" : text; }

// The pending user content of a conversation mapping.
struct Pending {
    // A reference, so flush appends straight to the caller's array, which has to outlive this
    // object.
    JSON::Array& out;
    JSON::Array parts;
    void flush() {
        // With nothing gathered no message is added, so callers can flush before an assistant or
        // tool message without checking first.
        if (parts.empty()) return;
        out.push_back(JSON::object({{"role", "user"}, {"content", OpenAICompatibleClient::contentArray(parts)}}));
        parts.clear();
    }
};

std::string joinedText(const LLMMessage& message) {
    std::string text;
    for (const auto& part : message.parts)
        if (const auto* t = part.asText()) text += t->text;
    return text;
}

}  // namespace

std::string rawValue(OpenAICompatibleConfig::MaxTokensField value) {
    return value == OpenAICompatibleConfig::MaxTokensField::maxTokens ? "max_tokens" : "max_completion_tokens";
}

// The first source that yields a value wins: the thinking effort if the request asks for thinking,
// then the override, then the request's own effort if the config sends it. Only the comparison
// with "off" ignores case; the value keeps its spelling. " High " gives "High", while "OFF" or a
// blank falls through to the override.
std::optional<std::string> OpenAICompatibleClient::reasoningEffort(const LLMRequest& request, const Config& config) {
    if (request.thinking && config.thinkingEffort) {
        std::string trimmed = blankTrimmed(*config.thinkingEffort);
        std::string lower = Text::lowercased(trimmed);
        if (!lower.empty() && lower != "off") return trimmed;
    }
    if (config.reasoningEffortOverride) {
        std::string trimmed = blankTrimmed(*config.reasoningEffortOverride);
        if (!trimmed.empty()) return trimmed;
    }
    if (config.sendReasoningEffort) return ToviCore::rawValue(request.effort);
    return std::nullopt;
}

// Parts that are all text collapse into one plain string joined by newlines, so "a" and "b" become
// "a\nb". A single image keeps the whole list as an array of parts. An empty list counts as all
// text and gives an empty string.
JSON OpenAICompatibleClient::contentArray(const JSON::Array& parts) {
    bool allText = std::all_of(parts.begin(), parts.end(), [](const JSON& part) {
        const JSON* type = part["type"];
        return type && type->stringValue() && *type->stringValue() == "text";
    });
    if (!allText) return JSON(parts);
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += "\n";
        if (const JSON* t = parts[i]["text"]; t && t->stringValue()) joined += *t->stringValue();
    }
    return JSON(joined);
}

// The block described here has to stay in step with two other places: chatMessages replays earlier
// calls in the same form, and parseFallbackCalls reads the model's answer back from it.
std::string OpenAICompatibleClient::fallbackToolPrompt(const std::vector<ToviCore::ToolSpec>& tools) {
    std::string prompt =
        "\n\n# Tools\n"
        "To use a tool, end your reply with one fenced block and nothing after it:\n"
        "```json\n"
        "{\"tool\": \"<name>\", \"arguments\": {...}}\n"
        "```\n"
        "You will get the result in the next message. When no tool is needed, answer in plain text.\n"
        "Tools:\n";
    for (const auto& tool : tools)
        prompt +=
            "- " + tool.name + ": " + tool.description + "\n  arguments schema: " + parameters(tool).text() + "\n";
    return prompt;
}

// User content gathers in pending and is written out just before the next assistant or tool
// message, so neighbouring user messages merge into one. With fallback set, calls and results
// travel as ordinary text; otherwise they use tool_calls and the "tool" role.
JSON::Array OpenAICompatibleClient::chatMessages(const std::vector<LLMMessage>& messages, const Config& config,
                                                 bool fallback, const Extras& extras) {
    JSON::Array out;
    Pending pending{out, {}};
    for (const auto& message : messages) {
        if (message.role == LLMRole::assistant) {
            std::string text = joinedText(message);
            JSON::Array calls;
            for (const auto& part : message.parts) {
                const auto* call = part.asToolCall();
                if (!call) continue;
                JSON arguments = argumentValue(call->arguments);
                if (fallback) {
                    // Puts the opening fence at the start of a line when the text, or the block of
                    // an earlier call, doesn't end with a newline.
                    if (!text.empty() && text.back() != '\n') text += "\n";
                    text +=
                        "```json\n" + JSON::object({{"tool", call->name}, {"arguments", arguments}}).text() + "\n```";
                } else {
                    JSON::Object entry{
                        {"id", call->id},
                        {"type", "function"},
                        {"function", JSON::object({{"name", call->name}, {"arguments", arguments.text()}})}};
                    // Extras are looked up by call id and sent back with the same call they are
                    // stored under. A call without an entry gets no extra_content.
                    if (auto it = extras.find(call->id); it != extras.end()) entry["extra_content"] = it->second;
                    calls.push_back(JSON(std::move(entry)));
                }
            }
            bool hasText = !Text::trimmed(text).empty();
            // Skipping before the flush matters: the user content on both sides of an empty
            // assistant message stays in one pending user message.
            if (!hasText && calls.empty()) continue;
            pending.flush();
            // Whitespace alone counts as no text, so a message that only makes calls carries a
            // null content beside its tool_calls.
            JSON::Object entry{{"role", "assistant"}, {"content", hasText ? JSON(text) : JSON::null()}};
            if (!calls.empty()) entry["tool_calls"] = JSON(std::move(calls));
            out.push_back(JSON(std::move(entry)));
            continue;
        }
        // The message's own text and images wait here until its tool results are written. For a
        // message holding a text and then a result, the tool message comes first and the text
        // follows as user content, so the text can't come between the assistant's calls and their
        // results.
        JSON::Array own;
        std::vector<std::string> kept;
        for (const auto& part : message.parts) {
            if (const auto* t = part.asText()) {
                own.push_back(textPart(t->text));
            } else if (const auto* image = part.asImage()) {
                own.push_back(imagePart(image->jpeg));
            } else if (const auto* result = part.asToolResult()) {
                if (fallback) {
                    // No tool message exists in this mode, so the result becomes user text, and
                    // the prefix tells the model what it is reading.
                    pending.parts.push_back(textPart("Tool result: " + result->text));
                    if (result->image) pending.parts.push_back(imagePart(*result->image));
                } else if (config.imagesInToolMessages && result->image) {
                    // Pending user content is older than this result, so it has to go out first to
                    // keep the conversation in order.
                    pending.flush();
                    out.push_back(JSON::object(
                        {{"role", "tool"},
                         {"tool_call_id", result->id},
                         {"content", JSON::array({textPart(resultText(result->text)), imagePart(*result->image)})}}));
                } else {
                    pending.flush();
                    out.push_back(JSON::object(
                        {{"role", "tool"}, {"tool_call_id", result->id}, {"content", resultText(result->text)}}));
                    // The picture can't go into the tool message here, so it is kept for a user
                    // message after all results of this message.
                    if (result->image) kept.push_back(*result->image);
                }
            }
        }
        // Kept pictures go ahead of the message's own parts, with a caption that ties them to the
        // actions. Two results with one picture each give "Screens after the actions:" and then
        // both images.
        if (!kept.empty()) {
            pending.parts.push_back(
                textPart(kept.size() == 1 ? "Screen after the action:" : "Screens after the actions:"));
            for (const auto& jpeg : kept) pending.parts.push_back(imagePart(jpeg));
        }
        for (auto& part : own) pending.parts.push_back(std::move(part));
    }
    // Content gathered after the last assistant or tool message is still waiting and would be lost
    // without this.
    pending.flush();
    return out;
}

JSON OpenAICompatibleClient::body(const LLMRequest& request, const Config& config, std::optional<bool> fallback,
                                  const Extras& extras) {
    // An explicit fallback value overrides what the config says about tool support. Without tools
    // the result is false either way, so no tool prompt is added.
    bool textTools = fallback.value_or(!config.supportsTools) && !request.tools.empty();
    std::string system = request.system;
    if (textTools) system += fallbackToolPrompt(request.tools);
    JSON::Array messages;
    if (!system.empty()) messages.push_back(JSON::object({{"role", "system"}, {"content", system}}));
    for (auto& m : chatMessages(request.messages, config, textTools, extras)) messages.push_back(std::move(m));

    JSON::Object body{{"model", config.model},
                      {"messages", JSON(std::move(messages))},
                      {"stream", true},
                      {"stream_options", JSON::object({{"include_usage", true}})},
                      {maxTokensKey(config), JSON(static_cast<long long>(request.maxOutputTokens))}};
    // A fixed answer format is requested only when no tools are offered and the request isn't a
    // compact one. A schema that doesn't parse is left out, and the temperature then stays unset
    // too.
    if (config.compactReplies && request.tools.empty() && !request.compact && request.answerSchema) {
        if (auto schema = JSON::parse(*request.answerSchema)) {
            body["response_format"] = responseFormat("answer", *schema);
            body["temperature"] = 0;
        }
    }
    if (!request.tools.empty() && !textTools) {
        JSON::Array tools;
        for (const auto& tool : request.tools)
            tools.push_back(JSON::object({{"type", "function"},
                                          {"function", JSON::object({{"name", tool.name},
                                                                     {"description", tool.description},
                                                                     {"parameters", parameters(tool)}})}}));
        body["tools"] = JSON(std::move(tools));
        body["tool_choice"] = "auto";
        // Sent only when the config holds a value, so an unset option leaves the choice to the
        // server.
        if (config.parallelToolCalls) body["parallel_tool_calls"] = *config.parallelToolCalls;
    }
    if (auto effort = reasoningEffort(request, config)) body["reasoning_effort"] = *effort;
    merge(body, config);
    return JSON(std::move(body));
}

// Compact conversations have no tool role and no tool_calls. An assistant turn is replayed as the
// compact JSON reply it stands for, and tool results become user text.
JSON::Array OpenAICompatibleClient::compactMessages(const std::vector<LLMMessage>& messages) {
    JSON::Array out;
    Pending pending{out, {}};
    for (const auto& message : messages) {
        if (message.role == LLMRole::assistant) {
            std::string text = joinedText(message);
            std::vector<std::string> arguments;
            for (const auto& part : message.parts)
                if (const auto* call = part.asToolCall()) arguments.push_back(call->arguments);
            std::string trimmed = Text::trimmed(text);
            if (arguments.empty() && trimmed.empty()) continue;
            pending.flush();
            std::string content;
            // When a turn made calls, their arguments are the replies themselves, one per line,
            // and the text beside them is dropped.
            if (!arguments.empty()) {
                for (std::size_t i = 0; i < arguments.size(); ++i) content += (i ? "\n" : "") + arguments[i];
            } else {
                // A turn of plain text is wrapped as a finished compact reply so that the history
                // keeps one format. Hi becomes
                // {"note":"","actions":[],"next":"done","reply":"Hi"}; the JSON conversion adds
                // the quotes and escapes the text.
                content = R"({"note":"","actions":[],"next":"done","reply":)" + JSON(trimmed).text() + "}";
            }
            out.push_back(JSON::object({{"role", "assistant"}, {"content", content}}));
            continue;
        }
        for (const auto& part : message.parts) {
            if (const auto* t = part.asText()) {
                pending.parts.push_back(textPart(t->text));
            } else if (const auto* image = part.asImage()) {
                pending.parts.push_back(imagePart(image->jpeg));
            } else if (const auto* result = part.asToolResult()) {
                pending.parts.push_back(textPart(resultText(result->text)));
                if (result->image) pending.parts.push_back(imagePart(*result->image));
            }
        }
    }
    pending.flush();
    return out;
}

// The system text comes from compact, not from request.system, and no tools are listed. The result
// still holds the schema placeholder, so it has to be serialized through withSchema.
JSON OpenAICompatibleClient::compactBody(const LLMRequest& request, const ToviCore::CompactReply& compact,
                                         const Config& config) {
    JSON::Array messages;
    if (!compact.system.empty()) messages.push_back(JSON::object({{"role", "system"}, {"content", compact.system}}));
    for (auto& m : compactMessages(request.messages)) messages.push_back(std::move(m));
    JSON::Object body{{"model", config.model},
                      {"messages", JSON(std::move(messages))},
                      {"stream", true},
                      {"stream_options", JSON::object({{"include_usage", true}})},
                      {"response_format", responseFormat("reply", schemaPlaceholder)},
                      {maxTokensKey(config), JSON(static_cast<long long>(request.maxOutputTokens))},
                      {"temperature", 0}};
    if (auto effort = reasoningEffort(request, config)) body["reasoning_effort"] = *effort;
    merge(body, config);
    return JSON(std::move(body));
}

// Asks one question about one picture in a single unstreamed reply of at most 128 tokens. This
// body also carries the schema placeholder for withSchema to fill.
JSON OpenAICompatibleClient::pictureBody(const std::string& question, const std::string& jpeg,
                                         ToviCore::ReasoningEffort effort, const Config& config) {
    JSON::Object body{
        {"model", config.model},
        {"messages", JSON::array({JSON::object(
                         {{"role", "user"}, {"content", JSON::array({imagePart(jpeg), textPart(question)})}})})},
        {"stream", false},
        {"temperature", 0},
        {"response_format", responseFormat("answer", schemaPlaceholder)},
        {maxTokensKey(config), 128}};
    // Unlike reasoningEffort, this ignores the thinking effort: a non-blank override comes first,
    // then the effort passed in, if the config sends one.
    std::string override = config.reasoningEffortOverride ? blankTrimmed(*config.reasoningEffortOverride) : "";
    if (!override.empty())
        body["reasoning_effort"] = override;
    else if (config.sendReasoningEffort)
        body["reasoning_effort"] = ToviCore::rawValue(effort);
    merge(body, config);
    return JSON(std::move(body));
}

// Works on its own copy of a finished body and keeps the messages and tools while asking for a
// single token. stream_options goes because it belongs only to streamed requests. Since the limit
// is set after any extraBody entries, it replaces a configured one.
JSON OpenAICompatibleClient::prewarmBody(JSON body, const Config& config) {
    JSON::Object object = body.objectValue() ? *body.objectValue() : JSON::Object{};
    object["stream"] = false;
    object.erase("stream_options");
    object[maxTokensKey(config)] = 1;
    return JSON(std::move(object));
}

std::string OpenAICompatibleClient::withSchema(const JSON& body, const std::optional<std::string>& schema) {
    std::string text = body.text();
    // The schema is parsed only to check it. If it is absent or broken, the serialized text is
    // returned unchanged.
    if (!schema || !JSON::parse(*schema)) return text;
    // The match includes the key and both quotes, so it depends on text() writing no space after
    // the colon. "schema":"__tovi_reply_schema__" becomes "schema":{"type":"object"} for that
    // schema, with the quotes gone so that the value is an object and not a string.
    const std::string placeholder = std::string("\"schema\":\"") + schemaPlaceholder + "\"";
    const std::string replacement = "\"schema\":" + *schema;
    return ToviPlatform::Text::replacingAll(text, placeholder, replacement);
}

}  // namespace ToviModels
