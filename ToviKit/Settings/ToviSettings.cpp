/*
 * Turns the settings record into JSON and property-list values and back, and copies parts of it to
 * and from the views the screens edit. eachField pairs keys with fields and Codec gives the JSON
 * form of a field's type, so keys, decode and encoded all run over the same list. Stored values
 * pass through fromDictionary into decode; dictionary goes the other way through encoded. The
 * comparisons and the agreement to the hosted live model work on the record in memory and store
 * nothing themselves.
 */
#include "ToviKit/Settings/ToviSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "ToviKit/Settings/LiveDestination.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

using ToviPlatform::Json;
using ToviPlatform::PlistDict;
using ToviPlatform::PlistValue;
namespace Text = ToviPlatform::Text;

// Every field with its key, in the order of the key list.
template <class Self, class F>
void eachField(Self& s, F&& f) {
    // A field left out of this list is neither stored nor loaded, and one added here needs a Codec
    // for its type. Self may be const, so the same list serves decoding and encoding. The texts
    // are the stored names: after renaming one, a value under the old name is no longer read.
    f("listenMode", s.listenMode);
    f("wakeWord", s.wakeWord);
    f("endSilenceMS", s.endSilenceMS);
    f("sounds", s.sounds);
    f("talkShortcut", s.talkShortcut);
    f("stopShortcut", s.stopShortcut);
    f("summonShortcut", s.summonShortcut);
    f("autonomy", s.autonomy);
    f("takeover", s.takeover);
    f("hiddenApps", s.hiddenApps);
    f("taskMinutes", s.taskMinutes);
    f("taskRounds", s.taskRounds);
    f("inputStyle", s.inputStyle);
    f("showPointer", s.showPointer);
    f("showBar", s.showBar);
    f("screenshotEdge", s.screenshotEdge);
    f("maxElements", s.maxElements);
    f("readPictures", s.readPictures);
    f("prepareScreen", s.prepareScreen);
    f("keepHistory", s.keepHistory);
    f("auditLog", s.auditLog);
    f("auditIncludesTypedText", s.auditIncludesTypedText);
    f("historyIncludesTypedText", s.historyIncludesTypedText);
    f("serverHours", s.serverHours);
    f("serverHoursMemory", s.serverHoursMemory);
    f("serverHost", s.serverHost);
    f("provider", s.provider);
    f("baseURL", s.baseURL);
    f("model", s.model);
    f("tier", s.tier);
    f("decisionURL", s.decisionURL);
    f("decisionModel", s.decisionModel);
    f("reasoningEffort", s.reasoningEffort);
    f("thinkingEffort", s.thinkingEffort);
    f("alwaysSendScreenshots", s.alwaysSendScreenshots);
    f("watchScreen", s.watchScreen);
    f("planAhead", s.planAhead);
    f("actOnPartialSpeech", s.actOnPartialSpeech);
    f("liveModel", s.liveModel);
    f("liveURL", s.liveURL);
    f("liveModelName", s.liveModelName);
    f("liveActions", s.liveActions);
    f("liveHostedOK", s.liveHostedOK);
    f("liveHostedFor", s.liveHostedFor);
    f("onboardingDone", s.onboardingDone);
}

// An integer: a JSON integer within 64 bits, or a number with no fraction
// that fits.
std::optional<std::int64_t> readInt(const Json& json) {
    // The JSON library counts unsigned values as integers too. They are kept out here and checked
    // below, because converting one above the signed maximum would give a wrong number.
    if (json.is_number_integer() && !json.is_number_unsigned()) return json.get<std::int64_t>();
    if (json.is_number_unsigned()) {
        auto u = json.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (json.is_number_float()) {
        double d = json.get<double>();
        // 240.0 gives 240, while 240.5 gives nothing. Not-a-number fails the first test because it
        // is unequal to itself, and infinity fails the bounds. These lie just inside the 64-bit
        // range (about 9.22e18), so the cast below cannot overflow, which would be undefined
        // behaviour.
        if (std::trunc(d) != d || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// One field's JSON form: read gives nothing for a value of the wrong kind.
template <class T>
struct Codec;

template <>
struct Codec<bool> {
    // Numbers are not taken as Booleans: 1 gives nothing, so the field keeps its default.
    static std::optional<bool> read(const Json& j) {
        return j.is_boolean() ? std::optional(j.get<bool>()) : std::nullopt;
    }
    static Json write(bool v) { return v; }
};
template <>
struct Codec<std::int64_t> {
    static std::optional<std::int64_t> read(const Json& j) { return readInt(j); }
    static Json write(std::int64_t v) { return v; }
};
template <>
struct Codec<double> {
    static std::optional<double> read(const Json& j) {
        // Whole numbers are accepted as well, so a stored 1280 reads as 1280.0.
        return j.is_number() ? std::optional(j.get<double>()) : std::nullopt;
    }
    static Json write(double v) { return v; }
};
template <>
struct Codec<std::string> {
    static std::optional<std::string> read(const Json& j) {
        return j.is_string() ? std::optional(j.get<std::string>()) : std::nullopt;
    }
    static Json write(const std::string& v) { return v; }
};
template <>
struct Codec<std::vector<std::string>> {
    static std::optional<std::vector<std::string>> read(const Json& j) {
        if (!j.is_array()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& item : j) {
            // One entry that is not a string rejects the whole list, rather than loading a part of
            // it.
            if (!item.is_string()) return std::nullopt;
            out.push_back(item.get<std::string>());
        }
        return out;
    }
    static Json write(const std::vector<std::string>& v) { return v; }
};
// Serves every enum field through its raw text, so a new enum type needs fromRaw and rawValue but
// no Codec of its own. A text that fromRaw does not know leaves the field at its default.
template <class E>
requires std::is_enum_v<E>
struct Codec<E> {
    static std::optional<E> read(const Json& j) {
        return j.is_string() ? ToviUI::fromRaw<E>(j.get_ref<const std::string&>()) : std::nullopt;
    }
    static Json write(E v) { return std::string(ToviUI::rawValue(v)); }
};
template <>
struct Codec<ToviUI::UIServerHours> {
    static std::optional<ToviUI::UIServerHours> read(const Json& j) { return decodeServerHours(j); }
    static Json write(const ToviUI::UIServerHours& v) { return encodeServerHours(v); }
};
template <>
struct Codec<ServerHoursMemory> {
    static std::optional<ServerHoursMemory> read(const Json& j) {
        // The exception is turned into nothing here, so an unreadable memory costs this one field
        // and not the whole record.
        try {
            return ServerHoursMemory::fromJson(j);
        } catch (const ToviPlatform::JsonDecodeError&) {
            return std::nullopt;
        }
    }
    static Json write(const ServerHoursMemory& v) { return v.toJson(); }
};

// Searches arrays and objects to any depth. Only floating-point values can fail; integers, texts,
// Booleans and null pass.
bool finite(const Json& json) {
    if (json.is_number_float()) return std::isfinite(json.get<double>());
    if (json.is_structured())
        return std::all_of(json.begin(), json.end(), [](const Json& item) { return finite(item); });
    return true;
}

}  // namespace

Json encodeServerHours(const ToviUI::UIServerHours& hours) {
    // The minutes are written as they are; the clamp is applied in decodeServerHours.
    return Json{{"enabled", hours.enabled},
                {"startMinutes", hours.startMinutes},
                {"endMinutes", hours.endMinutes},
                {"repeats", std::string(ToviUI::rawValue(hours.repeats))}};
}

std::optional<ToviUI::UIServerHours> decodeServerHours(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    ToviUI::UIServerHours hours;
    auto member = [&](const char* key) -> const Json* {
        auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };
    // Set explicitly, so that a missing or unreadable member means off whatever the type's own
    // default is.
    hours.enabled = false;
    if (auto v = member("enabled"); v && v->is_boolean()) hours.enabled = v->get<bool>();
    // A number out of range is moved to the nearest bound, while an unreadable one takes the
    // fallback: 1500 becomes 1439, but the text "600" gives 540 for the start.
    auto minutes = [&](const char* key, std::int64_t fallback) {
        const Json* v = member(key);
        auto value = v ? readInt(*v) : std::nullopt;
        return value ? std::clamp<std::int64_t>(*value, 0, 1439) : fallback;
    };
    // Minutes counted from midnight: 540 is 9:00 and 1020 is 17:00.
    hours.startMinutes = minutes("startMinutes", 540);
    hours.endMinutes = minutes("endMinutes", 1020);
    // An absent or unknown repeat leaves the value the type starts with.
    if (const Json* v = member("repeats"))
        if (auto repeats = Codec<ToviUI::UIServerRepeat>::read(*v)) hours.repeats = *repeats;
    return hours;
}

const std::vector<std::string>& ToviSettings::keys() {
    // Built once, on the first call, from a default record; its values are ignored and just the
    // keys are kept.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        const ToviSettings defaults;
        eachField(defaults, [&](const char* key, const auto&) { out.emplace_back(key); });
        return out;
    }();
    return list;
}

std::optional<ToviSettings> ToviSettings::decode(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    ToviSettings s;
    eachField(s, [&](const char* key, auto& field) {
        auto it = json.find(key);
        if (it == json.end()) return;
        using T = std::decay_t<decltype(field)>;
        // The record starts out with the defaults, so a value that cannot be read simply leaves
        // its field alone.
        if (auto value = Codec<T>::read(*it)) field = std::move(*value);
    });
    // Just the two task limits are clamped on reading: 500 minutes become 240 and 0 rounds become
    // 1. The other limited numbers keep their stored value here.
    s.taskMinutes = SettingsMapping::taskMinutes(s.taskMinutes);
    s.taskRounds = SettingsMapping::taskRounds(s.taskRounds);
    // An agreement stored before it named its host is tied to the host the
    // screen streams to now, or withdrawn when there is none.
    if (s.liveHostedOK && !json.contains("liveHostedFor")) {
        // Must come after all fields are read, since the destination is worked out from the
        // record. The test above asks whether the key is present, not what it holds, so an empty
        // host that was stored is left as it is.
        if (auto host = LiveBackends::destination(s)) {
            s.liveHostedFor = *host;
        } else {
            s.liveHostedOK = false;
            s.liveHostedFor.clear();
        }
    }
    return s;
}

std::optional<Json> ToviSettings::encoded() const {
    Json out = Json::object();
    eachField(*this, [&](const char* key, const auto& field) {
        using T = std::decay_t<decltype(field)>;
        // Each type's Codec writes what its read accepts, so an encoded record can be decoded
        // again.
        out[key] = Codec<T>::write(field);
    });
    // Checked once over the finished object, so a single bad number, say a screenshotEdge that is
    // infinite, makes the whole encoding fail and dictionary() return nothing.
    if (!finite(out)) return std::nullopt;
    return out;
}

PlistDict ToviSettings::dictionary() const {
    auto json = encoded();
    if (!json) return {};
    PlistDict out;
    for (const auto& [key, value] : json->items()) out.emplace(key, ToviPlatform::plistFromJson(value));
    return out;
}

ToviSettings ToviSettings::fromDictionary(const PlistDict& dictionary) {
    Json object = Json::object();
    for (const std::string& key : keys()) {
        auto it = dictionary.find(key);
        if (it == dictionary.end()) continue;
        auto json = ToviPlatform::plainJson(it->second);
        // Gives up on the whole record, unlike decode, which drops a single value of the wrong
        // kind.
        if (!json) return {};
        object[key] = std::move(*json);
    }
    // The value built above is an object, so decode gives a record and the fallback is not
    // reached.
    return decode(object).value_or(ToviSettings());
}

bool ToviSettings::same(const PlistValue& a, const PlistValue& b) {
    auto ja = ToviPlatform::plainJson(a);
    auto jb = ToviPlatform::plainJson(b);
    // A value without a JSON form equals nothing, not even itself.
    if (!ja || !jb) return false;
    if (ToviPlatform::JsonCoding::encode(Json::array({*ja})) == ToviPlatform::JsonCoding::encode(Json::array({*jb})))
        return true;
    // Reached when the texts differ. It catches numbers that are equal but written differently, as
    // an integer 550 and a real 550.0 can be.
    auto na = a.number();
    auto nb = b.number();
    return na && nb && *na == *nb;
}

ToviUI::UISettings ToviSettings::ui() const {
    // Designated initialisers must follow the order in which UISettings declares its members.
    // Fields the view lacks, such as historyIncludesTypedText, serverHoursMemory and the live
    // model's, are not carried.
    return {.listenMode = listenMode,
            .wakeWord = wakeWord,
            .endSilenceMS = endSilenceMS,
            .sounds = sounds,
            .talkShortcut = talkShortcut,
            .stopShortcut = stopShortcut,
            .summonShortcut = summonShortcut,
            .autonomy = autonomy,
            .taskMinutes = taskMinutes,
            .taskRounds = taskRounds,
            .takeover = takeover,
            .hiddenApps = hiddenApps,
            .inputStyle = inputStyle,
            .showPointer = showPointer,
            .showBar = showBar,
            .screenshotEdge = screenshotEdge,
            .maxElements = maxElements,
            .readPictures = readPictures,
            .prepareScreen = prepareScreen,
            .keepHistory = keepHistory,
            .auditLog = auditLog,
            .auditIncludesTypedText = auditIncludesTypedText,
            .serverHours = serverHours,
            .serverHost = serverHost};
}

// The counterpart of ui(): a member added to one belongs in the other, or an edit on the screen is
// lost. Fields outside the view keep their values. Nothing is clamped, so a taskMinutes of 500
// stays 500 in this record until decode or SettingsMapping limits it.
void ToviSettings::apply(const ToviUI::UISettings& view) {
    listenMode = view.listenMode;
    wakeWord = view.wakeWord;
    endSilenceMS = view.endSilenceMS;
    sounds = view.sounds;
    talkShortcut = view.talkShortcut;
    stopShortcut = view.stopShortcut;
    summonShortcut = view.summonShortcut;
    autonomy = view.autonomy;
    taskMinutes = view.taskMinutes;
    taskRounds = view.taskRounds;
    takeover = view.takeover;
    hiddenApps = view.hiddenApps;
    inputStyle = view.inputStyle;
    showPointer = view.showPointer;
    showBar = view.showBar;
    screenshotEdge = view.screenshotEdge;
    maxElements = view.maxElements;
    readPictures = view.readPictures;
    prepareScreen = view.prepareScreen;
    keepHistory = view.keepHistory;
    auditLog = view.auditLog;
    auditIncludesTypedText = view.auditIncludesTypedText;
    serverHours = view.serverHours;
    serverHost = view.serverHost;
}

ToviUI::UIModelSettings ToviSettings::modelUI(bool hasKey) const {
    // hasKey comes from the caller, as the record holds no such field. The view's effort is
    // reasoningEffort here.
    return {.provider = provider,
            .baseURL = baseURL,
            .model = model,
            .tier = tier,
            .hasKey = hasKey,
            .decisionURL = decisionURL,
            .decisionModel = decisionModel,
            .effort = reasoningEffort,
            .thinkingEffort = thinkingEffort};
}

void ToviSettings::apply(const ToviUI::UIModelSettings& view) {
    provider = view.provider;
    // Trimming keeps stray spaces from counting as a change, since sameModel compares the texts
    // exactly: " abc " and "abc" end up equal. The live model's fields are not touched.
    baseURL = Text::trimmed(view.baseURL);
    model = Text::trimmed(view.model);
    tier = Text::trimmed(view.tier);
    decisionURL = Text::trimmed(view.decisionURL);
    decisionModel = Text::trimmed(view.decisionModel);
    reasoningEffort = Text::trimmed(view.effort);
    thinkingEffort = Text::trimmed(view.thinkingEffort);
}

// Includes the live model through sameLive, so a change there also makes the model differ. Options
// such as watchScreen or planAhead do not count.
bool ToviSettings::sameModel(const ToviSettings& other) const {
    return provider == other.provider && baseURL == other.baseURL && model == other.model && tier == other.tier &&
           decisionURL == other.decisionURL && decisionModel == other.decisionModel &&
           reasoningEffort == other.reasoningEffort && thinkingEffort == other.thinkingEffort && sameLive(other);
}

// The agreement is part of the comparison: giving or withdrawing it makes two otherwise equal
// records differ.
bool ToviSettings::sameLive(const ToviSettings& other) const {
    return liveModel == other.liveModel && liveURL == other.liveURL && liveModelName == other.liveModelName &&
           liveActions == other.liveActions && liveHostedOK == other.liveHostedOK &&
           liveHostedFor == other.liveHostedFor;
}

bool ToviSettings::liveHostedAllowed() const {
    if (!liveHostedOK) return false;
    auto host = LiveBackends::destination(*this);
    // The agreement holds for one host. When the destination becomes another, this turns false
    // while the stored agreement remains, and it holds again if the destination returns. Just the
    // stored side is trimmed and lower-cased, so "HOST" on record matches a destination of "host".
    return host && Text::lowercased(Text::trimmed(liveHostedFor)) == *host;
}

void ToviSettings::setLiveHosted(bool allowed) {
    liveHostedOK = allowed;
    // The destination is read from this record, so set the live model's fields before calling
    // this. Without a destination the host is stored empty, and liveHostedAllowed stays false as
    // long as there is none.
    liveHostedFor = allowed ? LiveBackends::destination(*this).value_or("") : "";
}

}  // namespace ToviKit
