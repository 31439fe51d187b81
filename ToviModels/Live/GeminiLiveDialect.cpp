/*
 * Translates between live-session actions and the JSON messages of the Gemini Live service. The
 * outgoing methods return the texts to send, in order, and an empty list means there is nothing to
 * send. Incoming text goes through `parse`, which turns it into one event and answers anything
 * malformed or unknown with `Other`, not with a failure. The object holds only the model name,
 * which decides whether typed text is accepted.
 */
#include "ToviModels/Live/GeminiLiveDialect.h"

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

namespace {

const char* const kServiceError = "Gemini Live reported an error.";

LiveEvent transcript(const JSON& message) {
    const std::string* source = liveString(message, "source");
    // Only a source of exactly "user" is dropped; a transcript without a source still counts as
    // output.
    if (source && *source == "user") return LiveEvent::Other{};
    const std::string* text = liveString(message, "text");
    if (!text || text->empty()) return LiveEvent::Other{};
    return LiveEvent::Text{.text = *text};
}

LiveEvent error(const JSON& message) {
    // The details may sit in a nested "error" member or at the top level. If that member is not an
    // object, as with {"error": "busy"}, its content is ignored and the general message is used.
    const JSON* error = message["error"] ? message["error"] : &message;
    if (!error->objectValue()) return LiveEvent::Failed{.code = "error", .message = kServiceError};
    const std::string* code = liveString(*error, "code");
    // "status" is consulted only when no "code" is found, and "error" stands in when both are
    // absent.
    if (!code) code = liveString(*error, "status");
    const std::string* text = liveString(*error, "message");
    return LiveEvent::Failed{.code = code ? *code : "error", .message = text ? *text : kServiceError};
}

}  // namespace

bool GeminiLiveDialect::isDuplex() const {
    return ToviPlatform::Text::lowercased(model).find("duplex") != std::string::npos;
}

std::vector<std::string> GeminiLiveDialect::setup(const std::string& modelName, const std::string& instructions,
                                                  const std::vector<ToviCore::ToolSpec>& tools, bool) const {
    // With no tools the list still goes out, as an empty array.
    JSON::Array offered;
    for (const auto& tool : tools) offered.push_back(liveTool(tool));
    return {JSON::object({{"event_type", "interaction.create"},
                          {"model", modelName},
                          {"system_instruction", instructions},
                          {"tools", JSON(std::move(offered))}})
                .text()};
}

std::vector<std::string> GeminiLiveDialect::userText(const std::string& words) const {
    // Words for a duplex model are dropped here without an error, so callers should ask
    // `takesTextMidSession` first.
    if (isDuplex()) return {};
    return {JSON::object({{"event_type", "input.text.append"}, {"text", words}}).text()};
}

std::vector<std::string> GeminiLiveDialect::media(const std::optional<std::string>& frame, double seconds) const {
    // The silence is sent on each call and ahead of the frame, so a picture never goes out without
    // audio.
    std::vector<std::string> out{JSON::object({{"data", LiveAudio::silence(seconds)},
                                               {"event_type", "input.audio.append"},
                                               {"mime_type", "audio/pcm;rate=16000"}})
                                     .text()};
    // The frame must hold raw JPEG bytes, since it is only encoded as Base64 and labelled, not
    // converted.
    if (frame)
        out.push_back(JSON::object({{"data", ToviPlatform::Crypto::base64Encode(*frame)},
                                    {"event_type", "input.video.append"},
                                    {"mime_type", "image/jpeg"},
                                    {"stream_id", "screen"}})
                          .text());
    return out;
}

std::vector<std::string> GeminiLiveDialect::toolResult(const std::string& id, const std::string& name,
                                                       const ToviCore::ToolResult& result) const {
    // The result comes first and its image after it, so a result with a picture makes three
    // messages: the result, 0.1 seconds of silence and the frame.
    std::vector<std::string> out{JSON::object({{"call_id", id},
                                               {"event_type", "function_result"},
                                               {"is_error", !result.ok},
                                               {"name", name},
                                               {"result", JSON::object({{"text", result.text}})}})
                                     .text()};
    if (result.image)
        for (auto& message : media(result.image, 0.1)) out.push_back(std::move(message));
    return out;
}

LiveEvent GeminiLiveDialect::parse(std::string_view text) const {
    auto message = JSON::parse(text);
    // Valid JSON that is not an object, such as an array, is ignored just like text that does not
    // parse.
    if (!message || !message->objectValue()) return LiveEvent::Other{};
    const std::string* type = liveString(*message, "event_type");
    if (!type) return LiveEvent::Other{};
    if (*type == "interaction.created" || *type == "interaction.connected") return LiveEvent::Ready{.toolCalls = true};
    if (*type == "output.transcript.delta") return transcript(*message);
    if (*type == "function_call") return liveToolCall(*message, false);
    if (*type == "error") return error(*message);
    if (*type == "interaction.requires_reconnection") return LiveEvent::Reconnect{};
    // A cancelled interaction ends the session in the same way as a completed one.
    if (*type == "interaction.completed" || *type == "interaction.cancelled") return LiveEvent::Closed{};
    return LiveEvent::Other{};
}

}  // namespace ToviModels
