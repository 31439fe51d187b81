#pragma once
// Recognises web browsers by bundle identifier or, failing that, by name,
// or by the WebBrowser category of this machine's desktop entries.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ToviCore/Screen/Observation.h"

namespace ToviCore::KnownBrowsers {

// Lower-case bundle identifiers.
const std::set<std::string>& bundleIDs();
// Lower-case application names.
const std::set<std::string>& names();

[[nodiscard]] bool isBrowser(const std::optional<AppInfo>& app);
bool isBrowser(const AppInfo& app);
[[nodiscard]] bool isBrowserName(std::string_view name);

}  // namespace ToviCore::KnownBrowsers
