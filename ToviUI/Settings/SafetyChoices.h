#pragma once
// The Safety pane's choices, texts and list edits; the pane writes every
// change straight into the settings draft.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviUI::SafetyChoices {

struct AutonomyChoice {
    UIAutonomy level;
    std::string_view title;
    std::string_view caption;
};
// In the order the pane lists them.
extern const std::array<AutonomyChoice, 5> autonomy;

// The fixed choices with the current value added, each once, ascending.
[[nodiscard]] std::vector<std::int64_t> minuteOptions(std::int64_t current);
[[nodiscard]] std::vector<std::int64_t> roundOptions(std::int64_t current);
// "240 min".
[[nodiscard]] std::string minuteLabel(std::int64_t minutes);
// "20,000": digits grouped by three with commas (the English number style).
[[nodiscard]] std::string roundLabel(std::int64_t rounds);

[[nodiscard]] std::string takeoverDetail(UITakeover takeover);
// "Stop the task", "Keep going".
[[nodiscard]] std::string_view takeoverTitle(UITakeover takeover);

[[nodiscard]] std::string hiddenAppsTitle(const std::vector<std::string>& hiddenApps);
inline const std::string hiddenAppsDetail =
    ToviPlatform::AssistantName::named("@NAME@ won\u2019t read, capture or act in apps you hide.");
// Appends each chosen identifier not yet hidden, in order; a chosen item
// without an identifier is skipped.
void addHidden(std::vector<std::string>& hiddenApps, const std::vector<std::optional<std::string>>& chosen);
// Removes every entry equal to `bundleID`.
void removeHidden(std::vector<std::string>& hiddenApps, std::string_view bundleID);
// The app's display name without ".app" when it is installed, else the
// identifier's last component, capitalised.
[[nodiscard]] std::string hiddenAppName(std::string_view bundleID, const std::optional<std::string>& displayName);
[[nodiscard]] std::string hiddenAppDetail(std::string_view bundleID, bool installed);

}  // namespace ToviUI::SafetyChoices
