/*
 * Translates between the session and one JSON wire dialect. The writing methods each build an
 * object and return its compact text, toolResult reusing media when there is an image to send.
 * parse goes the other way: it picks a helper by the "type" member and turns the message into one
 * LiveEvent. Nothing is remembered between messages, so each event rests on its own message alone.
 */
#include "ToviModels/Live/OmniDuplexDialect.h"

#include "ToviPlatform/Data/Crypto.h"

namespace ToviModels {

namespace {

// Stand in when the server's message holds no readable sentence of its own, so Failed still says
// something.
const char* const kServerError = "The live model server reported an error.";
const char* const kResponseFailed = "The live model's response failed.";

// The object member `key`, when it is an object.
const JSON* objectMember(const JSON& object, std::string_view key) {
    const JSON* member = object[key];
    return member && member->objectValue() ? member : nullptr;
}

LiveEvent ready(const JSON& message) {
    // "none" gives false and any other string gives true. Without a readable mode toolCalls stays
    // unset, which keeps "not said" apart from "no".
    if (const JSON* capabilities = objectMember(message, "capabilities"))
        if (const std::string* mode = liveString(*capabilities, "tool_mode"))
            return LiveEvent::Ready{.toolCalls = *mode != "none"};
    return LiveEvent::Ready{};
}

LiveEvent started(const JSON& message) {
    // The nested response id wins over the top-level "response_id". With neither, the start is
    // still reported, only without an id.
    if (const JSON* response = objectMember(message, "response"))
        if (const std::string* id = liveString(*response, "id")) return LiveEvent::ResponseStarted{.id = *id};
    if (const std::string* id = liveString(message, "response_id")) return LiveEvent::ResponseStarted{.id = *id};
    return LiveEvent::ResponseStarted{};
}

LiveEvent done(const JSON& message) {
    const JSON* response = objectMember(message, "response");
    const std::string* status = liveString(message, "status");
    // A top-level status wins; the one inside "response" is read only when that is missing or not
    // a string.
    if (!status && response) status = liveString(*response, "status");
    if (status && *status == "cancelled") return LiveEvent::ResponseCancelled{};
    // A missing or unknown status counts as a normal end, so a "response.done" message always
    // yields an event that ends the response.
    if (!status || *status != "failed") return LiveEvent::ResponseDone{};
    // The message's own details when it has the member at all, else the response's.
    const JSON* details = message["status_details"] ? objectMember(message, "status_details")
                          : response                ? objectMember(*response, "status_details")
                                                    : nullptr;
    // If the message has "status_details" but not as an object, `details` is null and the
    // response's own details are not tried, so the general sentence is used.
    const JSON* error = details ? objectMember(*details, "error") : nullptr;
    const std::string* text = error ? liveString(*error, "message") : nullptr;
    return LiveEvent::Failed{.code = "response_failed", .message = text ? *text : kResponseFailed};
}

LiveEvent error(const JSON& message) {
    // The error may sit in an "error" member or be spread over the message itself. A member that
    // is a bare string, say, is no object and gets the general code and sentence.
    const JSON* error = message["error"] ? message["error"] : &message;
    if (!error->objectValue()) return LiveEvent::Failed{.code = "error", .message = kServerError};
    const std::string* code = liveString(*error, "code");
    const std::string* text = liveString(*error, "message");
    return LiveEvent::Failed{.code = code ? *code : "error", .message = text ? *text : kServerError};
}

}  // namespace

std::vector<std::string> OmniDuplexDialect::setup(const std::string& model, const std::string& instructions,
                                                  const std::vector<ToviCore::ToolSpec>& tools, bool toolCalls) const {
    JSON::Object members{
        {"extra_body", JSON::object({{"auto_response", true}})},
        {"instructions", instructions},
        {"modalities", JSON::array({"text", "audio", "video"})},
        {"model", model},
        {"output_modalities", JSON::array({"text"})},
        {"type", "session.update"},
    };
    // With toolCalls false the "tools" member is absent altogether; with true and no tools it is
    // an empty array.
    if (toolCalls) {
        JSON::Array offered;
        for (const auto& tool : tools) offered.push_back(liveTool(tool));
        members["tools"] = JSON(std::move(offered));
    }
    return {JSON(std::move(members)).text()};
}

std::vector<std::string> OmniDuplexDialect::userText(const std::string& words) const {
    return {JSON::object({{"text", words}, {"type", "input.text.append"}}).text()};
}

std::vector<std::string> OmniDuplexDialect::media(const std::optional<std::string>& frame, double seconds) const {
    // Audio goes into each message, with or without a frame. A duration of zero or less leaves it
    // an empty string.
    JSON::Object members{{"audio", LiveAudio::silence(seconds)}, {"type", "input_audio_buffer.append"}};
    if (frame) members["video_frames"] = JSON::array({ToviPlatform::Crypto::base64Encode(*frame)});
    return {JSON(std::move(members)).text()};
}

std::vector<std::string> OmniDuplexDialect::toolResult(const std::string& id, const std::string&,
                                                       const ToviCore::ToolResult& result) const {
    // The tool name is ignored, since "call_id" alone ties the output to its call.
    std::vector<std::string> out{
        JSON::object(
            {{"item", JSON::object({{"call_id", id}, {"output", result.text}, {"type", "function_call_output"}})},
             {"type", "conversation.item.create"}})
            .text()};
    // The output item holds only text, so an image follows as a media message of its own, after
    // the text, with 0.1 s of silence (3200 zero bytes before Base64).
    if (result.image)
        for (auto& message : media(result.image, 0.1)) out.push_back(std::move(message));
    return out;
}

LiveEvent OmniDuplexDialect::parse(std::string_view text) const {
    auto message = JSON::parse(text);
    // The helpers look members up by key, so anything but a JSON object stops here.
    if (!message || !message->objectValue()) return LiveEvent::Other{};
    const std::string* type = liveString(*message, "type");
    if (!type) return LiveEvent::Other{};
    if (*type == "session.created") return ready(*message);
    if (*type == "response.created") return started(*message);
    if (*type == "response.output_text.delta") {
        const std::string* delta = liveString(*message, "delta");
        // Keeps the promise that Text is never empty.
        if (!delta || delta->empty()) return LiveEvent::Other{};
        return LiveEvent::Text{.text = *delta};
    }
    // Only the finished call is read, with its arguments whole; a message with a partial piece
    // would fall through to Other.
    if (*type == "response.function_call_arguments.done") return liveToolCall(*message, true);
    if (*type == "response.done") return done(*message);
    if (*type == "error") return error(*message);
    if (*type == "session.closed") return LiveEvent::Closed{};
    return LiveEvent::Other{};
}

}  // namespace ToviModels
