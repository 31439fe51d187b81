#include "ToviAX/Dock/DockPrefs.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviAX::DockPrefs {

namespace {

namespace Text = ToviPlatform::Text;

const DockApp* runningWithBundle(const std::vector<DockApp>& running, const std::optional<std::string>& bundleID) {
    if (!bundleID) return nullptr;
    for (const auto& app : running)
        if (app.bundleID == bundleID) return &app;
    return nullptr;
}

// The name a kept tile shows under: the running app's when it runs.
const std::string& displayName(const DockApp& kept, const std::vector<DockApp>& running) {
    const auto* live = runningWithBundle(running, kept.bundleID);
    return live ? live->name : kept.name;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) { return Text::lowercased(a) == Text::lowercased(b); }

}  // namespace

std::vector<std::string> merge(const std::vector<DockApp>& kept, const std::vector<DockApp>& running,
                               const std::set<std::string>& excluded, std::int64_t limit) {
    if (limit <= 0) return {};
    std::vector<std::string> names;
    std::set<std::string> seenNames;
    std::set<std::string> seenBundles;
    constexpr const char* finder = "com.apple.finder";
    if (!excluded.contains(finder)) {
        names.emplace_back("Finder");
        seenBundles.insert(finder);
        seenNames.insert("finder");
    }
    auto add = [&](const std::string& name, const std::optional<std::string>& bundleID) {
        if (bundleID && (excluded.contains(*bundleID) || seenBundles.contains(*bundleID))) return;
        const std::string lowered = Text::lowercased(name);
        if (seenNames.contains(lowered)) return;
        if (bundleID) seenBundles.insert(*bundleID);
        seenNames.insert(lowered);
        names.push_back(name);
    };
    for (const auto& app : kept) add(displayName(app, running), app.bundleID);
    for (const auto& app : running) add(app.name, app.bundleID);
    if (names.size() > static_cast<std::size_t>(limit)) names.resize(static_cast<std::size_t>(limit));
    return names;
}

std::optional<DockApp> match(std::string_view name, const std::vector<DockApp>& kept,
                             const std::vector<DockApp>& running) {
    const std::string wanted = Text::trimmed(name, Text::CharSet::whitespacesAndNewlines);
    if (wanted.empty()) return std::nullopt;
    for (const auto& app : kept) {
        if (!sameIgnoringCase(wanted, app.name) && !sameIgnoringCase(wanted, displayName(app, running))) continue;
        DockApp out = app;
        if (const auto* live = runningWithBundle(running, app.bundleID); live && !out.path) out.path = live->path;
        return out;
    }
    for (const auto& app : running)
        if (sameIgnoringCase(wanted, app.name)) return app;
    return std::nullopt;
}

}  // namespace ToviAX::DockPrefs
