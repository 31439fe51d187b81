/*
 * Builds what the wire dialects share: standard options, Base64 silence, the JSON offer for a tool
 * and the reading of a finished call. liveToolCall takes its string members through liveString,
 * where a member of the wrong type counts as missing. silence encodes zero bytes afresh, except
 * for one second's worth, which it copies from cachedSecond. The table at the end ties each
 * LiveActions value to its raw word.
 */
#include "ToviModels/Live/LiveVocabulary.h"

#include <cmath>

#include "ToviPlatform/Data/Crypto.h"

namespace ToviModels {

namespace {

constexpr std::int64_t kSampleRate = 16000;
// The longest silence one message carries; callers pass a frame period.
constexpr double kLongestSilence = 60;

}  // namespace

bool LiveEvent::isModelEvent() const {
    // A type newly added to Value counts as no model event until it is listed here. Failed and
    // Interrupted are left out.
    return std::holds_alternative<ResponseStarted>(value) || std::holds_alternative<Text>(value) ||
           std::holds_alternative<ToolCall>(value) || std::holds_alternative<ResponseDone>(value) ||
           std::holds_alternative<ResponseCancelled>(value);
}

LiveOptions LiveOptions::standard(std::string model, LiveActions actions) {
    return LiveOptions{.model = std::move(model),
                       .actions = actions,
                       .framePeriod = 1.0,
                       .frameMaxEdge = 1280,
                       .frameQuality = 0.6,
                       .quietSeconds = 1.5,
                       .responseTimeout = 60,
                       .connectTimeout = 15,
                       .drainTimeout = 5,
                       .turnLimit = 900};
}

namespace LiveAudio {

const Second& cachedSecond() {
    // A function-local static is initialised once even when threads race, and the reference stays
    // good until the program exits.
    static const Second second{.bytes = 2 * kSampleRate,
                               .b64 = ToviPlatform::Crypto::base64Encode(std::string(2 * kSampleRate, '\0'))};
    return second;
}

std::string silence(double seconds) {
    // NaN fails every comparison, so without the isfinite test it would slip past `<= 0` and reach
    // the integer cast, which is undefined for it.
    if (!std::isfinite(seconds) || seconds <= 0) return "";
    // The cap comes before the multiplication, so the cast sees at most 960000 samples. For 0.1 s
    // this gives 1600 samples, hence 3200 bytes.
    const auto samples = static_cast<std::int64_t>(std::round(std::min(seconds, kLongestSilence) * kSampleRate));
    const std::int64_t bytes = 2 * samples;
    // Compared after rounding, so 1.00001 s (16000.16 samples, 32000 bytes) also takes the cached
    // text.
    if (bytes == cachedSecond().bytes) return cachedSecond().b64;
    return ToviPlatform::Crypto::base64Encode(std::string(static_cast<std::size_t>(bytes), '\0'));
}

}  // namespace LiveAudio

JSON liveTool(const ToviCore::ToolSpec& tool) {
    auto schema = JSON::parse(tool.parameters);
    JSON parameters =
        schema && schema->objectValue() ? *schema : JSON::object({{"properties", JSON::object()}, {"type", "object"}});
    return JSON::object({{"description", tool.description},
                         {"name", tool.name},
                         {"parameters", std::move(parameters)},
                         {"type", "function"}});
}

LiveEvent::ToolCall liveToolCall(const JSON& message, bool readsResponseID) {
    const std::string* id = liveString(message, "call_id");
    const std::string* name = liveString(message, "name");
    const std::string* responseID = readsResponseID ? liveString(message, "response_id") : nullptr;
    const JSON* arguments = message["arguments"];
    const std::string* argumentText = arguments ? arguments->stringValue() : nullptr;
    // An object sent as arguments is turned back into JSON text, so the field holds text either
    // way.
    return LiveEvent::ToolCall{.id = id ? *id : ToviPlatform::Crypto::uuid(),
                               .name = name ? *name : "",
                               .arguments = !arguments || (argumentText && argumentText->empty()) ? "{}"
                                            : argumentText                                        ? *argumentText
                                                                                                  : arguments->text(),
                               .responseID = responseID ? std::optional<std::string>(*responseID) : std::nullopt};
}

const std::string* liveString(const JSON& object, std::string_view key) {
    // The result points into `object`, so callers copy the string if it must outlive the message.
    const JSON* member = object[key];
    return member ? member->stringValue() : nullptr;
}

}  // namespace ToviModels

namespace ToviCore {

namespace {
constexpr RawTable::Table<ToviModels::LiveActions, 3> liveActions{{
    {ToviModels::LiveActions::tools, "tools"},
    {ToviModels::LiveActions::text, "text"},
    {ToviModels::LiveActions::automatic, "auto"},
}};
}  // namespace

TOVI_RAW_WORDS(ToviModels::LiveActions, liveActions)

}  // namespace ToviCore
