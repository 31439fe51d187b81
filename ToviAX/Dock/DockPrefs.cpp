/*
 * Turns the Dock's stored record into applications and combines them with the running ones. parse
 * yields the kept tiles, merge builds the list of names to show, and match finds the application
 * behind such a name. Kept and running entries are paired by bundle identifier, and a running
 * application's name replaces the tile's label in merge, so match accepts either. Everything works
 * on its arguments alone, without shared state.
 */
#include "ToviAX/Dock/DockPrefs.h"

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAX::DockPrefs {

namespace {

namespace Text = ToviPlatform::Text;

const DockApp* runningWithBundle(const std::vector<DockApp>& running, const std::optional<std::string>& bundleID) {
    // Without this, two entries that both lack an identifier would compare equal and be taken for
    // the same application.
    if (!bundleID) return nullptr;
    for (const auto& app : running)
        if (app.bundleID == bundleID) return &app;
    return nullptr;
}

// The name a kept tile shows under: the running app's when it runs.
const std::string& displayName(const DockApp& kept, const std::vector<DockApp>& running) {
    // The result refers into one of the two arguments, so it is valid only as long as they are.
    const auto* live = runningWithBundle(running, kept.bundleID);
    return live ? live->name : kept.name;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) { return Text::lowercased(a) == Text::lowercased(b); }

// The decoded path of a file URL ("file://host/path"); absent when it is
// not one or is not UTF-8.
std::optional<std::string> fileURLPath(std::string_view url) {
    auto path = ToviPlatform::FileURLs::path(url);
    if (!path || !Text::isValidUTF8(*path)) return std::nullopt;
    return path;
}

// Lets null through, so lookups can be chained and a missing level simply ends in null.
const ToviPlatform::PlistDict* dict(const ToviPlatform::PlistValue* value) {
    return value ? value->as<ToviPlatform::PlistDict>() : nullptr;
}

const ToviPlatform::PlistValue* member(const ToviPlatform::PlistDict& dict, std::string_view key) {
    const auto found = dict.find(key);
    return found == dict.end() ? nullptr : &found->second;
}

const std::string* text(const ToviPlatform::PlistDict& dict, std::string_view key) {
    const auto* value = member(dict, key);
    return value ? value->as<std::string>() : nullptr;
}

}  // namespace

std::optional<std::string> tilePath(std::string_view location) {
    std::optional<std::string> path;
    if (location.starts_with("file://")) {
        path = fileURLPath(location);
    } else {
        path = std::string(location);
    }
    // The length test keeps the root path "/" from becoming empty.
    if (path && path->size() > 1 && path->back() == '/') path->pop_back();
    return path;
}

std::vector<DockApp> parse(const std::optional<ToviPlatform::PlistValue>& record) {
    std::vector<DockApp> apps;
    const auto* tiles = record ? record->as<ToviPlatform::PlistArray>() : nullptr;
    if (!tiles) return apps;
    for (const auto& tile : *tiles) {
        const auto* data = dict(tile.find("tile-data"));
        // A tile that can't be used is skipped on its own; the rest keep their order.
        if (!data) continue;
        const auto* label = text(*data, "file-label");
        if (!label) continue;
        std::string name = Text::trimmed(*label, Text::CharSet::whitespacesAndNewlines);
        if (name.empty()) continue;
        DockApp app{std::move(name), std::nullopt, std::nullopt};
        // Path and bundle identifier are optional: a tile with only a label is still listed.
        if (const auto* file = dict(member(*data, "file-data")))
            if (const auto* location = text(*file, "_CFURLString")) app.path = tilePath(*location);
        if (const auto* bundle = text(*data, "bundle-identifier")) app.bundleID = *bundle;
        apps.push_back(std::move(app));
    }
    return apps;
}

std::vector<std::string> merge(const std::vector<DockApp>& kept, const std::vector<DockApp>& running,
                               const std::set<std::string>& excluded, std::int64_t limit) {
    // Also keeps a negative limit from turning into a huge size in the casts below.
    if (limit <= 0) return {};
    std::vector<std::string> names;
    std::set<std::string> seenNames;
    std::set<std::string> seenBundles;
    constexpr const char* finder = "com.apple.finder";
    if (!excluded.contains(finder)) {
        // Finder leads the list unless excluded. Marking its bundle and name as seen keeps a
        // running Finder from appearing a second time.
        names.emplace_back("Finder");
        seenBundles.insert(finder);
        seenNames.insert("finder");
    }
    auto add = [&](const std::string& name, const std::optional<std::string>& bundleID) {
        // Drops a running application whose tile was already added, even if their names differ.
        if (bundleID && (excluded.contains(*bundleID) || seenBundles.contains(*bundleID))) return;
        const std::string lowered = Text::lowercased(name);
        // Catches repeats that the identifiers can't, such as "Editor" and "editor" when one has
        // no bundle.
        if (seenNames.contains(lowered)) return;
        if (bundleID) seenBundles.insert(*bundleID);
        seenNames.insert(lowered);
        names.push_back(name);
    };
    // Kept tiles go first, which preserves Dock order and leaves only untiled applications for the
    // second loop.
    for (const auto& app : kept) add(displayName(app, running), app.bundleID);
    for (const auto& app : running) add(app.name, app.bundleID);
    // Finder counts towards the limit, so a limit of 1 gives just "Finder" when it isn't excluded.
    if (names.size() > static_cast<std::size_t>(limit)) names.resize(static_cast<std::size_t>(limit));
    return names;
}

std::optional<DockApp> match(std::string_view name, const std::vector<DockApp>& kept,
                             const std::vector<DockApp>& running) {
    const std::string wanted = Text::trimmed(name, Text::CharSet::whitespacesAndNewlines);
    if (wanted.empty()) return std::nullopt;
    for (const auto& app : kept) {
        // Accepts the tile's own label as well as the name shown in the list, which differ when
        // the running application calls itself something else.
        if (!sameIgnoringCase(wanted, app.name) && !sameIgnoringCase(wanted, displayName(app, running))) continue;
        DockApp out = app;
        // The tile's path wins; the running application only fills a gap. The returned name stays
        // the tile's label.
        if (const auto* live = runningWithBundle(running, app.bundleID); live && !out.path) out.path = live->path;
        return out;
    }
    // Reached only when no kept tile matches, so a tile takes precedence over a running
    // application of the same name.
    for (const auto& app : running)
        if (sameIgnoringCase(wanted, app.name)) return app;
    return std::nullopt;
}

}  // namespace ToviAX::DockPrefs
