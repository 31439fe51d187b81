#pragma once
// One replayable step of a recorded workflow: an app-level operation named
// by what the person sees (app, site, control role and label), never by
// element ids, points or typed text. Captured from an executed action or
// taught by pointing, checked before it is kept, and turned back into an
// action against a later look.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviAgent {

struct WorkflowStep {
    struct Open {
        std::string name;
        bool operator==(const Open&) const = default;
    };
    struct System {
        ToviCore::SystemVerb verb = ToviCore::SystemVerb::volumeUp;
        std::optional<double> value;
        bool operator==(const System&) const = default;
    };
    struct Click {
        std::string role;
        std::string label;
        std::int64_t count = 1;
        bool operator==(const Click&) const = default;
    };
    struct Fill {
        std::string role;
        std::string label;
        bool replace = false;
        bool operator==(const Fill&) const = default;
    };
    struct Menu {
        std::vector<std::string> path;
        bool operator==(const Menu&) const = default;
    };
    using Operation = std::variant<Open, System, Click, Fill, Menu>;

    static constexpr std::size_t maxInputBytes = 4000;
    static constexpr std::size_t maxMenuItems = 8;

    Operation operation;
    std::optional<std::string> app;     // the front app's name when recorded
    std::optional<std::string> bundle;  // its bundle identifier
    std::optional<std::string> site;    // the origin of the page shown

    bool operator==(const WorkflowStep&) const = default;

    // The step an executed action makes, or none when it cannot be replayed
    // safely (any other verb, a target by point or words, a control that is
    // not the one exact match in the look, private words).
    [[nodiscard]] static std::optional<WorkflowStep> capturing(const ToviCore::Action& action,
                                                               const ToviCore::Observation* observation);
    // The control under the pointer of `expected`'s front window, as a step.
    [[nodiscard]] static std::optional<WorkflowStep> pointing(const ToviCore::Observation& observation,
                                                              const ToviCore::AppInfo& expected);

    [[nodiscard]] bool valid() const;
    [[nodiscard]] bool safeToRecord() const;
    // "Mail · Click button “Send”".
    [[nodiscard]] std::string summary() const;
    // The field a fill step asks the person's text for.
    [[nodiscard]] std::optional<std::string> inputLabel() const;
    // The one listed control the step names in the look.
    [[nodiscard]] std::optional<ToviCore::UIElementInfo> match(const ToviCore::Observation& observation) const;
    // The action that replays the step on this look; `input` is a fill step's text.
    [[nodiscard]] std::optional<ToviCore::Action> resolve(const ToviCore::Observation& observation,
                                                          const std::optional<std::string>& input) const;
    // After the person confirmed `action` on `before`: the action again on
    // `now`, or none when the window or the control changed meanwhile.
    [[nodiscard]] std::optional<ToviCore::Action> revalidated(const ToviCore::Action& action,
                                                              const ToviCore::Observation& before,
                                                              const ToviCore::Observation& now) const;

    // Not blank, at most `max` bytes, no control or format characters.
    [[nodiscard]] static bool clean(std::string_view text, std::size_t max);
    // A name the open verb may be given: clean, no path or address characters, no option.
    [[nodiscard]] static bool appName(std::string_view name);
    // "https://host[:port]" of an http or https address.
    [[nodiscard]] static std::optional<std::string> origin(const std::optional<std::string>& address);

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Throws ToviPlatform::JsonDecodeError.
    static WorkflowStep fromJson(const ToviPlatform::Json& json);
};

}  // namespace ToviAgent
