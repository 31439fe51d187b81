#pragma once
// Which apps were brought forward during a look, and which processes are
// system agents whose keyboard is never used.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

namespace KeyboardHolders {

// System agents' names, lower-cased and without spaces.
[[nodiscard]] const std::set<std::string>& agentNames();
// Combinations that open a system launcher or input switcher.
[[nodiscard]] const std::set<std::string>& launcherCombos();
// By its name (case and spaces ignored) or its bundle identifier.
[[nodiscard]] bool isSystemAgent(const std::optional<std::string>& name, const std::optional<std::string>& bundleID);

}  // namespace KeyboardHolders
}  // namespace ToviAct
