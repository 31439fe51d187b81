#pragma once
// Every setting the person can change, as one plain value. Each field is
// stored under its own key, the field's name; the record is written and read
// as one JSON object whose members are those keys, and reading is forgiving:
// a key that is missing or unreadable takes its default.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/ServerHours/ServerHoursMemory.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Desktop/PropertyList.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviKit {

struct ToviSettings {
    ToviUI::UIListenMode listenMode = ToviUI::UIListenMode::off;
    std::string wakeWord = std::string(ToviCore::AssistantName::display);
    double endSilenceMS = 550;
    bool sounds = true;
    std::string talkShortcut = "⌃Space";
    std::string stopShortcut = "⌃⌥.";
    std::string summonShortcut = "⌥Space";
    ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced;
    std::int64_t taskMinutes = 240;
    std::int64_t taskRounds = 20000;
    ToviUI::UITakeover takeover = ToviUI::UITakeover::stop;
    std::vector<std::string> hiddenApps;
    ToviUI::UIInputStyle inputStyle = ToviUI::UIInputStyle::reliable;
    bool showPointer = true;
    bool showBar = true;
    double screenshotEdge = 1280;
    bool readPictures = false;
    double maxElements = 220;
    bool historyIncludesTypedText = false;
    ToviUI::UIServerHours serverHours;
    ServerHoursMemory serverHoursMemory;
    ToviUI::UIServerHost serverHost = ToviUI::UIServerHost::aws;
    bool prepareScreen = true;
    bool keepHistory = true;
    bool auditLog = true;
    bool auditIncludesTypedText = false;
    ToviUI::UIProvider provider = ToviUI::UIProvider::selfHosted;
    std::string baseURL = std::string(ToviUI::UIModelSettings::toviServerURL);
    std::string model = std::string(ToviUI::UIModelSettings::toviServerModel);
    std::string tier;
    std::string decisionURL = std::string(ToviUI::UIModelSettings::toviDecisionURL);
    std::string decisionModel;
    std::string reasoningEffort = "none";
    std::string thinkingEffort = "low";  // "off": none
    bool alwaysSendScreenshots = false;
    bool watchScreen = false;
    bool planAhead = false;
    bool actOnPartialSpeech = false;
    std::string liveModel;  // "omni", "gemini" or empty
    std::string liveURL;
    std::string liveModelName;
    std::string liveActions = "auto";
    bool liveHostedOK = false;
    std::string liveHostedFor;  // lower-cased host the agreement was given for
    bool onboardingDone = false;

    bool operator==(const ToviSettings&) const = default;

    // The 45 keys, in the order of the key list (not the field order).
    [[nodiscard]] static const std::vector<std::string>& keys();

    // The record from a JSON object; nothing only when the value is not an
    // object. Each key is taken on its own; the task limits are clamped and
    // an old agreement to the hosted live model is tied to its host.
    [[nodiscard]] static std::optional<ToviSettings> decode(const ToviPlatform::Json& json);
    // All 45 keys as they are (no trimming, no clamping); nothing when a
    // number is not finite, which JSON cannot carry.
    [[nodiscard]] std::optional<ToviPlatform::Json> encoded() const;
    // The encoded object as property-list values; empty when encoding fails.
    [[nodiscard]] ToviPlatform::PlistDict dictionary() const;
    // The record from stored values: keys that are no settings are dropped;
    // a value JSON cannot carry (a date, raw data) gives all the defaults.
    [[nodiscard]] static ToviSettings fromDictionary(const ToviPlatform::PlistDict& dictionary);
    // Whether two stored values are the same setting value: equal JSON with
    // sorted keys, or two numbers (not Booleans) of equal value.
    [[nodiscard]] static bool same(const ToviPlatform::PlistValue& a, const ToviPlatform::PlistValue& b);

    // The general settings as the screens edit them, and back (unchanged).
    [[nodiscard]] ToviUI::UISettings ui() const;
    void apply(const ToviUI::UISettings& view);
    // The model choice as the screens edit it, and back (texts trimmed of
    // white space and line breaks; hasKey is not stored).
    [[nodiscard]] ToviUI::UIModelSettings modelUI(bool hasKey) const;
    void apply(const ToviUI::UIModelSettings& view);

    [[nodiscard]] bool sameModel(const ToviSettings& other) const;
    [[nodiscard]] bool sameLive(const ToviSettings& other) const;

    // The person agreed that the screen streams to the host it would
    // stream to now.
    [[nodiscard]] bool liveHostedAllowed() const;
    // Records the agreement for the current destination, or withdraws it.
    void setLiveHosted(bool allowed);
};

// The JSON form of the weekly server hours: each member on its own, the
// minutes clamped to 0…1439; only a value that is no object fails.
[[nodiscard]] ToviPlatform::Json encodeServerHours(const ToviUI::UIServerHours& hours);
[[nodiscard]] std::optional<ToviUI::UIServerHours> decodeServerHours(const ToviPlatform::Json& json);

}  // namespace ToviKit
