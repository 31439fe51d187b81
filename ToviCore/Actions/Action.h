#pragma once
// The things the model may ask the Mac to do, one value per step.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Screen/MediaRecords.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviCore/Actions/Target.h"

namespace ToviCore {

// Repeat one act each time something shows, for a limited time.
struct EachSpec {
    struct ClickAct {
        MouseButton button = MouseButton::left;
        std::int64_t count = 1;
        bool operator==(const ClickAct&) const = default;
    };
    struct KeyAct {
        std::string combo;
        bool operator==(const KeyAct&) const = default;
    };
    // What is done each time: a click or a key combination.
    struct Act {
        using Value = std::variant<ClickAct, KeyAct>;
        Value value;

        Act() : value(ClickAct{}) {}
        template <class T>
        requires std::is_constructible_v<Value, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Act>)Act(T&& payload)
            : value(std::forward<T>(payload)) {}

        static Act click(MouseButton button, std::int64_t count) { return Act(ClickAct{button, count}); }
        static Act key(std::string combo) { return Act(KeyAct{std::move(combo)}); }
        [[nodiscard]] bool isKey() const { return std::holds_alternative<KeyAct>(value); }

        bool operator==(const Act&) const = default;
    };

    static constexpr std::int64_t defaultTimes = 5;
    static constexpr std::int64_t maxTimes = 50;
    static constexpr double defaultSeconds = 15;
    static constexpr double minSeconds = 1;
    static constexpr double maxSeconds = 60;

    Act act;
    std::string words;
    std::int64_t times = defaultTimes;
    double seconds = defaultSeconds;
    bool again = false;
    std::optional<std::string> region;

    EachSpec() = default;
    // Bounds times to 1…maxTimes and seconds to minSeconds…maxSeconds
    // (defaultSeconds when not finite).
    EachSpec(Act act, std::string words, std::int64_t times, double seconds, bool again,
             std::optional<std::string> region);

    bool operator==(const EachSpec&) const = default;
};

namespace WatchLimits {
inline constexpr double minSeconds = 0.5;
inline constexpr double maxSeconds = 12;
inline constexpr std::int64_t minFrames = 2;
inline constexpr std::int64_t maxFrames = 16;

// Not finite gives 4; otherwise bounded to minSeconds…maxSeconds.
[[nodiscard]] double clamp(double seconds);
// The asked count, else seconds × 3 rounded; bounded to minFrames…maxFrames.
[[nodiscard]] std::int64_t frames(double seconds, std::optional<std::int64_t> asked);
}  // namespace WatchLimits

struct Action {
    struct Click {
        Target target;
        MouseButton button = MouseButton::left;
        std::int64_t count = 1;
        std::vector<std::string> modifiers;
        bool operator==(const Click&) const = default;
    };
    struct Hover {
        Target target;
        bool operator==(const Hover&) const = default;
    };
    struct Type {
        std::string text;
        std::optional<Target> into;
        bool replace = false;
        bool submit = false;
        bool operator==(const Type&) const = default;
    };
    struct Key {
        std::string combo;
        std::int64_t times = 1;
        bool operator==(const Key&) const = default;
    };
    struct Scroll {
        std::optional<Target> target;
        std::int64_t dx = 0;
        std::int64_t dy = 0;  // positive scrolls down
        bool operator==(const Scroll&) const = default;
    };
    struct Drag {
        Target from;
        Target to;
        bool operator==(const Drag&) const = default;
    };
    struct Stroke {
        std::vector<Target> points;
        std::vector<std::string> modifiers;
        bool operator==(const Stroke&) const = default;
    };
    struct HoldKey {
        std::string combo;
        std::int64_t ms = 0;
        bool operator==(const HoldKey&) const = default;
    };
    struct HoldPress {
        Target target;
        std::int64_t ms = 0;
        bool operator==(const HoldPress&) const = default;
    };
    struct SetValue {
        std::int64_t element = 0;
        std::string value;
        bool operator==(const SetValue&) const = default;
    };
    struct Menu {
        std::vector<std::string> path;
        std::optional<std::string> app;
        bool operator==(const Menu&) const = default;
    };
    struct Open {
        std::string what;
        bool operator==(const Open&) const = default;
    };
    struct App {
        AppVerb verb = AppVerb::activate;
        std::string name;
        bool operator==(const App&) const = default;
    };
    struct Window {
        WindowVerb verb = WindowVerb::minimize;
        bool operator==(const Window&) const = default;
    };
    struct SwitchWindow {
        std::int64_t number = 0;
        bool operator==(const SwitchWindow&) const = default;
    };
    struct System {
        SystemVerb verb = SystemVerb::volumeUp;
        std::optional<double> value;
        bool operator==(const System&) const = default;
    };
    struct Read {
        std::optional<Target> target;  // none: the front document
        bool operator==(const Read&) const = default;
    };
    struct Shell {
        std::string command;
        bool operator==(const Shell&) const = default;
    };
    struct AppleScript {
        std::string source;
        bool operator==(const AppleScript&) const = default;
    };
    struct Wait {
        std::int64_t ms = 0;
        bool operator==(const Wait&) const = default;
    };
    struct Say {
        std::string text;
        bool operator==(const Say&) const = default;
    };
    struct Ask {
        std::string question;
        bool operator==(const Ask&) const = default;
    };
    struct Remember {
        std::string note;
        bool operator==(const Remember&) const = default;
    };
    struct Capture {
        CaptureArea area;
        bool operator==(const Capture&) const = default;
    };
    struct Record {
        std::int64_t seconds = 0;
        CaptureArea area;
        bool operator==(const Record&) const = default;
    };
    struct Rule {
        SoundTrigger trigger = SoundTrigger::snap;
        std::string request;  // empty removes the rule for the sound
        bool operator==(const Rule&) const = default;
    };
    struct Write {
        std::string text;
        bool operator==(const Write&) const = default;
    };
    struct Done {
        std::string summary;
        ReplyNext next = ReplyNext::done;
        bool operator==(const Done&) const = default;
    };
    struct Watch {
        double seconds = 0;
        std::optional<std::string> see;
        std::optional<std::int64_t> frames;
        bool operator==(const Watch&) const = default;
    };
    struct Camera {
        bool operator==(const Camera&) const = default;
    };

    // The cases in declaration order; `each` carries its EachSpec directly.
    using Value = std::variant<Click, Hover, Type, Key, Scroll, Drag, Stroke, HoldKey, HoldPress, SetValue, Menu, Open,
                               App, Window, SwitchWindow, System, Read, Shell, AppleScript, Wait, Say, Ask, Remember,
                               Capture, Record, Rule, Write, Done, EachSpec, Watch, Camera>;
    Value value;

    Action() : value(Camera{}) {}
    template <class T>
    requires std::is_constructible_v<Value, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Action>)Action(T&& payload)
        : value(std::forward<T>(payload)) {}

    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(value);
    }
    // The payload when the action is that case, else null.
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    template <class T>
    T* as() {
        return std::get_if<T>(&value);
    }

    // The verb word: "click", "hold" for both holds, "set_value", "switch_window", …;
    // an each action is named after its act ("key" or "click").
    [[nodiscard]] std::string name() const;
    // False for acts that only look, wait, talk, record or keep notes.
    [[nodiscard]] bool mutates() const;
    // Where the action is aimed, in order: a drag's from and to, a stroke's
    // points; none for verbs without a target (keys, menus, apps, windows, …).
    [[nodiscard]] std::vector<Target> targets() const;
    // The refusal for a set_value on a picture-read element; none otherwise.
    [[nodiscard]] std::optional<std::string> seenTargetProblem(const Observation* observation) const;
    // Element targets naming picture-read elements become points at their centres.
    Action withSeenTargetsAsPoints(const Observation* observation) const;

    bool operator==(const Action&) const = default;
};

}  // namespace ToviCore
