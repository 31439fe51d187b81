/*
 * Parses mimeapps.list data, works out where such lists lie, and picks the installed application
 * that opens a type. The paths come out most binding first, and handlerFor relies on its lists
 * being passed in that same order. It finishes with one type before it turns to the next ancestor,
 * so any match for the exact type beats a default for an ancestor. Reading the files and
 * collecting the installed entries is left to the caller.
 */
#include "ToviPlatform/Linux/MimeApps.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "ToviPlatform/Linux/DesktopEntry.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

// "org.xfce.mousepad.desktop" is the id "org.xfce.mousepad"; other names are no entries.
std::vector<std::string> ids(const std::vector<std::string>& items) {
    constexpr std::string_view suffix = ".desktop";
    std::vector<std::string> out;
    // The size test is strict, so a bare ".desktop" gives no empty id.
    for (const auto& item : items)
        if (item.size() > suffix.size() && item.ends_with(suffix))
            out.push_back(item.substr(0, item.size() - suffix.size()));
    return out;
}

std::map<std::string, std::vector<std::string>> groupOf(const KeyFile& file, std::string_view name) {
    std::map<std::string, std::vector<std::string>> out;
    // An absent group gives an empty map. Keys with a locale are skipped, and when a type stands
    // on two lines the later one replaces the earlier.
    if (const auto* group = file.group(name))
        for (const auto& line : group->lines)
            if (line.locale.empty()) out[line.key] = ids(listValue(line.value));
    return out;
}

std::vector<std::string> folderList(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    std::vector<std::string> out;
    // An unset or empty variable gives way to the fallback, but one that holds only relative
    // folders does not: those are dropped and the result is empty.
    for (auto& folder : Text::components(value && *value ? std::string_view(value) : fallback, ":"))
        if (folder.starts_with("/")) out.push_back(std::move(folder));
    return out;
}

const std::vector<std::string>* listed(const std::map<std::string, std::vector<std::string>>& group,
                                       const std::string& type) {
    const auto found = group.find(type);
    return found == group.end() ? nullptr : &found->second;
}

}  // namespace

std::optional<MimeAppsList> readMimeAppsList(std::string_view bytes, std::string* why) {
    const auto file = readKeyFile(bytes, why);
    if (!file) return std::nullopt;
    return MimeAppsList{.defaults = groupOf(*file, "Default Applications"),
                        .added = groupOf(*file, "Added Associations"),
                        .removed = groupOf(*file, "Removed Associations")};
}

std::vector<Files::Path> mimeAppsListPaths(const std::vector<std::string>& currentDesktops) {
    std::vector<Files::Path> folders{Files::folder(Files::Folder::configuration)};
    for (const auto& folder : folderList("XDG_CONFIG_DIRS", "/etc/xdg")) folders.emplace_back(folder);
    folders.push_back(Files::folder(Files::Folder::applicationSupport) / "applications");
    for (const auto& folder : folderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        folders.push_back(Files::Path(folder) / "applications");
    std::vector<Files::Path> out;
    for (const auto& folder : folders) {
        // For the desktop XFCE, /etc/xdg gives /etc/xdg/xfce-mimeapps.list and then
        // /etc/xdg/mimeapps.list, both ahead of anything from a later folder.
        for (const auto& desktop : currentDesktops)
            if (!desktop.empty()) out.push_back(folder / (Text::asciiLowercased(desktop) + "-mimeapps.list"));
        out.push_back(folder / "mimeapps.list");
    }
    return out;
}

std::optional<std::string> handlerFor(const std::string& type, const std::vector<MimeAppsList>& lists,
                                      const std::vector<TypeHandler>& installed, const TypeAncestry& ancestry) {
    const auto isInstalled = [&](const std::string& id) {
        return std::any_of(installed.begin(), installed.end(), [&](const TypeHandler& h) { return h.id == id; });
    };
    std::vector<std::string> kinds = ancestry ? ancestry(type) : std::vector<std::string>{type};
    // The type itself is tried first even when the ancestry is unset, returns nothing or leaves it
    // out.
    if (kinds.empty() || kinds.front() != type) kinds.insert(kinds.begin(), type);
    for (const auto& kind : kinds) {
        for (const auto& list : lists)
            if (const auto* defaults = listed(list.defaults, kind))
                for (const auto& id : *defaults)
                    if (isInstalled(id)) return id;
        // A list's removals hold for its own additions and those of the lists below it.
        std::set<std::string> removed;
        // Removals go in before the same list's additions are tried, so the order of these two
        // steps matters. If the first list removes a and the second adds a and b, both installed,
        // the answer is b; had the first list added a, a removal in the second would come too
        // late. Defaults, tried above, are not subject to removals.
        for (const auto& list : lists) {
            if (const auto* gone = listed(list.removed, kind)) removed.insert(gone->begin(), gone->end());
            if (const auto* more = listed(list.added, kind))
                for (const auto& id : *more)
                    if (!removed.count(id) && isInstalled(id)) return id;
        }
        // By now the removals of all the lists are gathered, so even the lowest list can rule out
        // an entry here. Among those left, the order of installed decides.
        for (const auto& handler : installed)
            if (!removed.count(handler.id) &&
                std::find(handler.mimeTypes.begin(), handler.mimeTypes.end(), kind) != handler.mimeTypes.end())
                return handler.id;
    }
    return std::nullopt;
}

}  // namespace ToviPlatform::Linux
