#pragma once
// The settings as the settings screens edit them: the general settings, the
// weekly server hours and the model choice.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviUI {

// The weekly window during which the own model server is kept up.
struct UIServerHours {
    bool enabled = false;
    std::int64_t startMinutes = 540;  // minutes after midnight
    std::int64_t endMinutes = 1020;   // not after the start: the window ends the next day
    UIServerRepeat repeats = UIServerRepeat::weekdays;

    bool operator==(const UIServerHours&) const = default;
};

struct UISettings {
    UIListenMode listenMode = UIListenMode::off;
    std::string wakeWord = std::string(ToviPlatform::AssistantName::display);
    double endSilenceMS = 550;
    bool sounds = true;
    std::string talkShortcut = "⌃Space";
    std::string stopShortcut = "⌃⌥.";
    std::string summonShortcut = "⌥Space";
    UIAutonomy autonomy = UIAutonomy::balanced;
    std::int64_t taskMinutes = 240;
    std::int64_t taskRounds = 20000;
    UITakeover takeover = UITakeover::stop;
    std::vector<std::string> hiddenApps;
    UIInputStyle inputStyle = UIInputStyle::reliable;
    bool showPointer = true;
    bool showBar = true;
    double screenshotEdge = 1280;
    double maxElements = 220;
    bool readPictures = false;
    bool prepareScreen = true;
    bool keepHistory = true;
    bool auditLog = true;
    bool auditIncludesTypedText = false;
    UIServerHours serverHours;
    UIServerHost serverHost = UIServerHost::aws;

    bool operator==(const UISettings&) const = default;
};

// The model choice as the model settings page edits it.
struct UIModelSettings {
    UIProvider provider = UIProvider::selfHosted;
    std::string baseURL;
    std::string model;
    std::string tier;
    bool hasKey = false;
    std::string decisionURL;
    std::string decisionModel;
    std::string effort;
    std::string thinkingEffort;

    bool operator==(const UIModelSettings&) const = default;

    // The hosted model interface of the maker's account service.
    static constexpr std::string_view defaultSharedModelURL = "https://account.lanternfly.app/api/model/v1";
    // The account's hosted model interface: the maker's, unless start-up
    // named the one of the account service it signs in to.
    [[nodiscard]] static std::string sharedModelURL();
    // Start-up's choice of the hosted model interface. The session token
    // travels to it, so only an https address, or an http one to the
    // loopback address, ending in "/api/model/v1" is taken; false for any
    // other, which changes nothing.
    [[nodiscard]] static bool useSharedModelURL(std::string_view url);
    // The own model server on this machine and its default model.
    static constexpr std::string_view toviServerURL = "http://127.0.0.1:18000/v1";
    static constexpr std::string_view toviServerModel = "qwen4-35b-a3b";
    // The own decision-model server.
    static constexpr std::string_view toviDecisionURL = "http://127.0.0.1:18001";
    // The own server's estimated cost in US dollars per hour.
    static constexpr double toviServerHourlyCostLow = 3.36;
    static constexpr double toviServerHourlyCostHigh = 4.0;
    static constexpr double toviRunpodHourlyCost = 2.69;

    // The account's hosted model: "lanternfly-fast" at sharedModelURL, effort
    // "none", thinking "off", no tier and no decision model.
    [[nodiscard]] static UIModelSettings sharedModel();
    // The own model server on this machine with its default model, effort
    // "none" and thinking "low".
    [[nodiscard]] static UIModelSettings ownServer();
    // Whether the address, trimmed of spaces, names the IPv4 loopback host
    // (by number or by name, any letter case) with the explicit port 18000.
    [[nodiscard]] static bool isToviServer(std::string_view baseURL);
};

// The outcome of the last test of the model. Equality compares the case and
// its sentence.
struct UIModelTest {
    struct Passed {
        std::string message;
        bool operator==(const Passed&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // No test yet.
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Running {
        bool operator==(const Running&) const = default;
    };
    using Value = std::variant<Passed, Failed, None, Running>;
    Value value = None{};

    static UIModelTest passed(std::string message) { return {Passed{std::move(message)}}; }
    static UIModelTest failed(std::string message) { return {Failed{std::move(message)}}; }
    static UIModelTest none() { return {None{}}; }
    static UIModelTest running() { return {Running{}}; }

    bool operator==(const UIModelTest&) const = default;
};

}  // namespace ToviUI
