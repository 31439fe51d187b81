#pragma once
// Which apps were brought forward during a look, the ways of bringing an
// app forward, which app takes keyboard input, which processes are system
// agents whose keyboard is never used, whether a look's window facts still
// hold, and which of the person's shortcuts switches Focus on or off.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/WindowRows.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAct {

// The apps brought forward since the current look, newest last.
struct ActivationLog {
    std::optional<std::uint64_t> observationID;
    std::vector<std::int32_t> recorded;  // each pid once
    bool appOnly = false;                // an app-only look (id 0): nothing is recorded

    bool operator==(const ActivationLog&) const = default;

    // No id: not app-only; id 0: app-only; a newer id starts a new log.
    void observe(std::optional<std::uint64_t> id);
    // Moves or appends the pid to the end; nothing in an app-only look.
    void record(std::int32_t pid);
    [[nodiscard]] std::vector<std::int32_t> pids() const;
};

// A way of bringing an app forward.
enum class ActivationRung { activate, axFrontmost, openApplication, openCLI };

[[nodiscard]] std::string rawValue(ActivationRung rung);
[[nodiscard]] std::optional<ActivationRung> activationRung(std::string_view raw);

namespace ActivationRungs {
// The label a result's via carries.
[[nodiscard]] std::string_view via(ActivationRung rung);
// The workspace's activation first while the program itself is active.
[[nodiscard]] std::vector<ActivationRung> order(bool toviActive);
}  // namespace ActivationRungs

namespace AsIsActivation {
// The owner is frontmost or holds the keyboard focus.
[[nodiscard]] bool cameForward(std::int32_t owner, std::optional<std::int32_t> frontmost,
                               std::optional<std::int32_t> focused);
}  // namespace AsIsActivation

namespace InputTarget {

struct Decision {
    std::int32_t pid = 0;    // the app that takes the input
    bool bringBack = false;  // the front app is foreign to the look: bring it back afterwards
    bool viaPanel = false;   // a focused panel of an app that is not the front one
    bool operator==(const Decision&) const = default;
};

// `activatedSince`: the apps brought forward since the look, oldest first.
[[nodiscard]] std::optional<Decision> choose(std::optional<std::int32_t> observationPID,
                                             const std::vector<std::int32_t>& activatedSince,
                                             std::optional<std::int32_t> frontmost,
                                             std::optional<std::int32_t> focusedApp, std::int32_t ownPID,
                                             const std::function<bool(std::int32_t)>& alive);

}  // namespace InputTarget

namespace FocusAgreement {
// Whether the focused window is the pid's top proper window or in front
// of it; none without a focused window.
[[nodiscard]] std::optional<bool> agrees(std::optional<std::uint32_t> focusedID, std::int32_t pid,
                                         const std::vector<ElementWindowCheck::Row>& rows);
// The look was of this pid, its tree reader matched the windows, the focus
// was on the top window, and that window is still the pid's top one.
[[nodiscard]] bool lookStillHolds(const ToviCore::Observation* observation, std::int32_t pid,
                                  const std::vector<ElementWindowCheck::Row>& rows);
}  // namespace FocusAgreement

namespace FocusShortcut {
// The shortest of the person's Do Not Disturb shortcuts whose words say
// only on (or only off); the first of equals.
[[nodiscard]] std::optional<std::string> pick(const std::vector<std::string>& names, bool on);
}  // namespace FocusShortcut

namespace KeyboardHolders {

// System agents' names, lower-cased and without spaces.
[[nodiscard]] const std::set<std::string>& agentNames();
// Combinations that open a system launcher or input switcher.
[[nodiscard]] const std::set<std::string>& launcherCombos();
// By its name (case and spaces ignored) or its bundle identifier.
[[nodiscard]] bool isSystemAgent(const std::optional<std::string>& name, const std::optional<std::string>& bundleID);

}  // namespace KeyboardHolders
}  // namespace ToviAct
