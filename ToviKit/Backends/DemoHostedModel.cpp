/*
 * Answers OpenAI-style HTTP requests with the demo model. The path and method are checked first,
 * then the JSON body, whose messages are turned into an LLMRequest and run through DemoClient. The
 * events that come back are gathered in full and then written either as one JSON object or as a
 * series of server-sent events. Nothing is kept between requests, so the conversation sent by the
 * client is all that decides the answer.
 */
#include "ToviKit/Backends/DemoHostedModel.h"

#include <vector>

#include "ToviKit/Backends/DemoBackend.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviKit::DemoHostedModel {

namespace JC = ToviPlatform::JsonCoding;
using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRole;
using ToviPlatform::Json;

namespace {

constexpr std::string_view json = "application/json";

std::string jsonReply(int status, const Json& body) { return LoopbackHttp::reply(status, json, JC::encode(body)); }

// Uses the interface's error shape, a message and type inside "error", so an ordinary client can
// read the reason.
std::string refusal(int status, const std::string& message) {
    return jsonReply(status, {{"error", {{"message", message}, {"type", "invalid_request_error"}}}});
}

// A member of the wrong type throws JsonDecodeError: the request is refused.
std::string text(const Json& content) {
    // Content may be a plain string or a list of parts. From a list the text parts are joined
    // without a separator and others, such as images, are skipped; null or any other value gives
    // an empty string.
    if (content.is_string()) return content.get<std::string>();
    std::string out;
    if (content.is_array())
        for (const auto& part : content)
            if (part.is_object() && JC::optionalString(part, "type") == "text")
                out += JC::optionalString(part, "text").value_or("");
    return out;
}

// The conversation as the demo model reads it: the assistant's turns, and
// between them one turn of the app's holding its text and tool results
// (a tool's answer and the screens sent after it are one turn).
ToviCore::LLMRequest conversation(const Json& messages) {
    ToviCore::LLMRequest request;
    for (const auto& message : messages) {
        if (!message.is_object()) continue;
        const std::string role = JC::optionalString(message, "role").value_or("");
        // System messages are dropped before they can open a turn, so one placed between two user
        // messages does not split them.
        if (role == "system") continue;
        // Roles other than "assistant", including "tool" and a missing role, count as the app's
        // side.
        const LLMRole turn = role == "assistant" ? LLMRole::assistant : LLMRole::user;
        // Messages from the app's side join the turn before them; an assistant message opens its
        // own. So user, assistant, tool, user becomes three turns, the last holding both the tool
        // result and the text after it. Without the joining, that last turn would hold no tool
        // result, and DemoClient would ask for another wait instead of finishing.
        if (request.messages.empty() || request.messages.back().role != turn || turn == LLMRole::assistant)
            request.messages.push_back(LLMMessage{.role = turn});
        auto& parts = request.messages.back().parts;
        const std::string said = message.contains("content") ? text(message["content"]) : "";
        if (role == "tool")
            parts.push_back(LLMPart::toolResult(JC::optionalString(message, "tool_call_id").value_or(""), said));
        else
            parts.push_back(LLMPart::text(said));
    }
    return request;
}

// The index is fixed at 0 because DemoClient makes at most one call per answer; several calls in
// one reply would need an index each.
Json toolCallJson(const ToviCore::ToolCall& call) {
    return {{"index", 0},
            {"id", call.id},
            {"type", "function"},
            {"function", {{"name", call.name}, {"arguments", call.arguments}}}};
}

}  // namespace

// Problems with the request come back as an HTTP status and a message, not as an exception: 404
// for an unknown method or path, 400 for a body that cannot be used.
std::string answer(const LoopbackHttp::Request& request, std::string_view path) {
    const std::string model = ToviUI::UIModelSettings::sharedModel().model;
    if (request.method == "GET" && path == "models")
        return jsonReply(200, {{"object", "list"},
                               {"data", Json::array({{{"id", model}, {"object", "model"}, {"owned_by", "demo"}}})}});
    if (request.method != "POST" || path != "chat/completions") return refusal(404, "Unknown request.");
    const auto body = JC::parse(request.body);
    if (!body || !body->is_object() || !body->contains("messages") || !(*body)["messages"].is_array())
        return refusal(400, "The request is not a chat completion.");
    // Refused outright rather than ignored, so the client learns that no schema was applied to the
    // reply.
    if (body->contains("response_format")) return refusal(400, "Unsupported parameter: response_format.");

    ToviCore::LLMRequest asked;
    bool streamed = false;
    // Both reads sit in the same try because either can meet a member of the wrong type, such as a
    // "stream" that is not a boolean.
    try {
        asked = conversation((*body)["messages"]);
        streamed = JC::optionalBool(*body, "stream").value_or(false);
    } catch (const ToviPlatform::JsonDecodeError& error) {
        return refusal(400, std::string("The request is not a chat completion: ") + error.what());
    }

    std::vector<ToviCore::LLMEvent> events;
    // The client runs to its end before any reply is written, and the null token means it is not
    // cancelled. A streamed reply is thus framed as a stream but returned as one finished string.
    DemoClient().stream(
        asked, [&](const ToviCore::LLMEvent& e) { events.push_back(e); }, nullptr);
    std::string said;
    std::vector<ToviCore::ToolCall> calls;
    // The closing done event is neither text nor a tool call, so it adds nothing here.
    for (const auto& event : events) {
        if (const auto* t = event.asText()) said += t->text;
        if (const auto* call = event.asToolCall()) calls.push_back(*call);
    }
    // Clients use this reason to tell whether to run a tool or end the turn, so it has to agree
    // with the calls in the message.
    const std::string finish = calls.empty() ? "stop" : "tool_calls";
    const std::string id = "chatcmpl-demo";

    if (!streamed) {
        // A message that calls a tool carries null content, not an empty string, and "tool_calls"
        // is present only when there is a call.
        Json message = {{"role", "assistant"}, {"content", calls.empty() ? Json(said) : Json(nullptr)}};
        if (!calls.empty()) {
            message["tool_calls"] = Json::array();
            for (const auto& call : calls) message["tool_calls"].push_back(toolCallJson(call));
        }
        return jsonReply(200,
                         {{"id", id},
                          {"object", "chat.completion"},
                          {"model", model},
                          {"choices", Json::array({{{"index", 0}, {"message", message}, {"finish_reason", finish}}})},
                          {"usage", {{"prompt_tokens", 0}, {"completion_tokens", 0}, {"total_tokens", 0}}}});
    }
    // A server-sent event is a "data: " line closed by an empty line; without the second newline
    // the reader would not see the event end.
    const auto data = [](const Json& value) { return "data: " + JC::encode(value) + "\n\n"; };
    // The finish reason is null in each chunk until the last, which tells the client that more may
    // follow.
    const auto chunk = [&](const Json& delta, const Json& reason) {
        return data({{"id", id},
                     {"object", "chat.completion.chunk"},
                     {"model", model},
                     {"choices", Json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", reason}}})}});
    };
    // The role comes first in a chunk of its own. For a wait the whole stream is four events: the
    // role, the tool call, an empty delta with "tool_calls" as its reason, and the end mark.
    std::string stream = chunk({{"role", "assistant"}, {"content", ""}}, nullptr);
    for (const auto& event : events) {
        if (const auto* t = event.asText()) stream += chunk({{"content", t->text}}, nullptr);
        if (const auto* call = event.asToolCall())
            stream += chunk({{"tool_calls", Json::array({toolCallJson(*call)})}}, nullptr);
    }
    stream += chunk(Json::object(), finish);
    // The end mark is plain text, not JSON, so it is written without the data helper.
    stream += "data: [DONE]\n\n";
    return LoopbackHttp::reply(200, "text/event-stream", stream);
}

}  // namespace ToviKit::DemoHostedModel
