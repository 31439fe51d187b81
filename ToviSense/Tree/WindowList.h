#pragma once
// Rules over the window server's on-screen list: the numbered windows of a
// look, the other applications on screen, the display a look is taken of
// and the windows that take clicks.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Desktop/PropertyList.h"
#include "ToviSense/Tree/Displays.h"
#include "ToviSense/Tree/WindowEntry.h"

namespace ToviSense::WindowList {

// Process id to (name the application shows, whether its windows may be listed).
using AppLookup = std::function<std::pair<std::string, bool>(std::int32_t)>;

// The window server's on-screen list (on-screen windows, no desktop
// elements), front to back; nothing when the server gives no list.
[[nodiscard]] std::optional<std::vector<WindowEntry>> readIfAvailable();
// The same, or an empty list.
[[nodiscard]] std::vector<WindowEntry> read();
// One row from one window dictionary; none without a process id or bounds.
[[nodiscard]] std::optional<WindowEntry> entry(const ToviPlatform::PlistDict& window);

// Owners whose floating windows are never listed.
const std::unordered_set<std::string>& systemOwners();

// A title that is not empty once white space and line breaks are trimmed.
bool hasTitle(const std::string& title);

[[nodiscard]] std::vector<WindowEntry> clickable(const std::vector<WindowEntry>& rows,
                                                 const std::set<std::int64_t>& clickThrough);
[[nodiscard]] std::optional<DisplayDesc> activeDisplay(std::optional<std::int32_t> frontPID,
                                                       const std::vector<WindowEntry>& windows,
                                                       const std::vector<DisplayDesc>& displays,
                                                       std::optional<ToviCore::Point> pointer);
[[nodiscard]] std::vector<std::string> otherApps(const std::vector<WindowEntry>& windows,
                                                 const std::set<std::int32_t>& excludingPIDs,
                                                 const AppLookup& isRegular);
[[nodiscard]] std::vector<ToviCore::ScreenWindow> screenWindows(
    const std::vector<WindowEntry>& rows, const std::set<std::int32_t>& skip, std::optional<std::int32_t> front,
    std::int64_t limit, std::int64_t floatingLimit, const std::vector<ToviCore::Rect>& displays, const AppLookup& app);
[[nodiscard]] std::vector<std::pair<WindowEntry, std::string>> pickFloating(
    const std::vector<std::pair<WindowEntry, std::string>>& pairs, std::optional<std::int32_t> front,
    std::int64_t limit);

}  // namespace ToviSense::WindowList
