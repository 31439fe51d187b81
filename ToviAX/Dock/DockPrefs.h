#pragma once
// The applications of the Dock: the tiles kept in the Dock's preferences
// and the running regular applications, merged into the names of a look
// and matched against a typed or spoken name. Pure functions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/PropertyList.h"

namespace ToviAX {

struct DockApp {
    std::string name;  // as under the tile, or the running app's localized name
    std::optional<std::string> bundleID;
    std::optional<std::string> path;  // the application bundle's file-system path

    bool operator==(const DockApp&) const = default;
};

namespace DockPrefs {

// The Dock's "persistent-apps" record: one app per tile with a non-empty
// "file-label" under "tile-data". Anything unreadable is skipped.
std::vector<DockApp> parse(const std::optional<ToviPlatform::PlistValue>& record);
// The file-system path of a tile's "_CFURLString": a file URL's decoded
// path, any other text unchanged; a trailing slash dropped.
std::optional<std::string> tilePath(std::string_view location);

// Names in Dock order: Finder first (unless excluded), then the kept tiles
// (under the running app's name when it runs), then the other running apps;
// each app once, by bundle identifier and by name ignoring case. At most
// `limit` names.
std::vector<std::string> merge(const std::vector<DockApp>& kept, const std::vector<DockApp>& running,
                               const std::set<std::string>& excluded, std::int64_t limit);

// The kept tile named (its own or its running name, ignoring case), given
// the running app's path when it has none; else the running app of that
// name; else absent.
std::optional<DockApp> match(std::string_view name, const std::vector<DockApp>& kept,
                             const std::vector<DockApp>& running);

}  // namespace DockPrefs
}  // namespace ToviAX
