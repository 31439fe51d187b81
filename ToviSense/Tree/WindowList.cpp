#include "ToviSense/Tree/WindowList.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Tree/TreeGeometry.h"

namespace ToviSense {

bool WindowEntry::isVisibleNormal() const {
    return layer == 0 && alpha > 0.01 && Geo::width(bounds) >= 40 && Geo::height(bounds) >= 40;
}

namespace WindowList {

namespace {

std::optional<double> numberAt(const ToviPlatform::PlistDict& dict, std::string_view key) {
    auto found = dict.find(key);
    if (found == dict.end()) return std::nullopt;
    return found->second.number();
}

std::optional<std::string> textAt(const ToviPlatform::PlistDict& dict, std::string_view key) {
    auto found = dict.find(key);
    if (found == dict.end()) return std::nullopt;
    if (const auto* s = found->second.as<std::string>()) return *s;
    return std::nullopt;
}

}  // namespace

std::optional<WindowEntry> entry(const ToviPlatform::PlistDict& window) {
    namespace K = ToviPlatform::WindowKey;
    const auto pid = numberAt(window, K::ownerPID);
    if (!pid) return std::nullopt;
    const auto boundsAt = window.find(K::bounds);
    if (boundsAt == window.end()) return std::nullopt;
    const auto* bounds = boundsAt->second.as<ToviPlatform::PlistDict>();
    if (!bounds) return std::nullopt;
    const auto x = numberAt(*bounds, K::x), y = numberAt(*bounds, K::y);
    const auto w = numberAt(*bounds, K::width), h = numberAt(*bounds, K::height);
    if (!x || !y || !w || !h) return std::nullopt;
    WindowEntry row;
    row.pid = static_cast<std::int32_t>(*pid);
    row.bounds = ToviCore::Rect{*x, *y, *w, *h};
    row.layer = static_cast<std::int64_t>(numberAt(window, K::layer).value_or(0));
    row.owner = textAt(window, K::ownerName).value_or(std::string());
    row.alpha = numberAt(window, K::alpha).value_or(1);
    row.number = static_cast<std::int64_t>(numberAt(window, K::number).value_or(0));
    row.title = textAt(window, K::name).value_or(std::string());
    return row;
}

std::optional<std::vector<WindowEntry>> readIfAvailable() {
    auto& desktop = ToviPlatform::desktop();
    if (!desktop.windowsFacility) return std::nullopt;
    auto list = desktop.windows().copyWindowInfo(
        ToviPlatform::WindowListOption::onScreenOnly | ToviPlatform::WindowListOption::excludeDesktopElements, 0);
    if (!list) return std::nullopt;
    std::vector<WindowEntry> rows;
    rows.reserve(list->size());
    for (const auto& window : *list)
        if (auto row = entry(window)) rows.push_back(std::move(*row));
    return rows;
}

std::vector<WindowEntry> read() { return readIfAvailable().value_or(std::vector<WindowEntry>{}); }

const std::unordered_set<std::string>& systemOwners() {
    static const std::unordered_set<std::string> owners{
        "Dock",          "Window Server",       "WindowServer",       "Control Center",
        "ControlCenter", "Notification Center", "NotificationCenter", "SystemUIServer",
        "WindowManager", "Spotlight",           "loginwindow",        "TextInputMenuAgent",
        "Wallpaper"};
    return owners;
}

bool hasTitle(const std::string& title) { return !ToviPlatform::Text::trimmed(title).empty(); }

std::vector<WindowEntry> clickable(const std::vector<WindowEntry>& rows, const std::set<std::int64_t>& clickThrough) {
    std::vector<WindowEntry> out;
    for (const auto& row : rows)
        if (row.alpha > 0 && Geo::width(row.bounds) > 0 && Geo::height(row.bounds) > 0 &&
            clickThrough.count(row.number) == 0)
            out.push_back(row);
    return out;
}

std::optional<DisplayDesc> activeDisplay(std::optional<std::int32_t> frontPID, const std::vector<WindowEntry>& windows,
                                         const std::vector<DisplayDesc>& displays,
                                         std::optional<ToviCore::Point> pointer) {
    if (frontPID) {
        for (const auto& row : windows) {
            if (row.pid != *frontPID || !row.isVisibleNormal()) continue;
            if (auto d = Geometry::display(row.bounds, displays)) return d;
            break;
        }
    }
    if (pointer)
        for (const auto& d : displays)
            if (Geo::contains(d.frame, pointer->x, pointer->y)) return d;
    if (displays.empty()) return std::nullopt;
    return displays.front();
}

std::vector<std::string> otherApps(const std::vector<WindowEntry>& windows, const std::set<std::int32_t>& excludingPIDs,
                                   const AppLookup& isRegular) {
    std::vector<std::string> out;
    std::unordered_set<std::int32_t> taken;
    for (const auto& row : windows) {
        if (!row.isVisibleNormal() || excludingPIDs.count(row.pid) != 0) continue;
        if (!taken.insert(row.pid).second) continue;
        auto [name, ok] = isRegular(row.pid);
        if (ok && !name.empty()) out.push_back(name);
    }
    return out;
}

std::vector<std::pair<WindowEntry, std::string>> pickFloating(
    const std::vector<std::pair<WindowEntry, std::string>>& pairs, std::optional<std::int32_t> front,
    std::int64_t limit) {
    if (limit <= 0) return {};
    std::vector<std::size_t> candidates;
    std::unordered_set<std::int32_t> seen;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const bool first = seen.insert(pairs[i].first.pid).second;
        if (hasTitle(pairs[i].first.title) || first) candidates.push_back(i);
    }
    std::vector<std::size_t> bySize = candidates;
    std::stable_sort(bySize.begin(), bySize.end(), [&](std::size_t a, std::size_t b) {
        return Geo::area(pairs[a].first.bounds) > Geo::area(pairs[b].first.bounds);
    });
    std::vector<std::size_t> picked;
    auto has = [&](std::size_t i) { return std::find(picked.begin(), picked.end(), i) != picked.end(); };
    const auto want = static_cast<std::size_t>(limit);
    if (front)
        for (std::size_t i : candidates)
            if (pairs[i].first.pid == *front) {
                picked.push_back(i);
                break;
            }
    if (picked.size() < want)
        for (std::size_t i : bySize)
            if (!front || pairs[i].first.pid != *front) {
                if (!has(i)) picked.push_back(i);
                break;
            }
    for (std::size_t i : bySize) {
        if (picked.size() >= want) break;
        if (!has(i)) picked.push_back(i);
    }
    std::sort(picked.begin(), picked.end());
    std::vector<std::pair<WindowEntry, std::string>> out;
    for (std::size_t i : picked) out.push_back(pairs[i]);
    return out;
}

std::vector<ToviCore::ScreenWindow> screenWindows(const std::vector<WindowEntry>& rows,
                                                  const std::set<std::int32_t>& skip, std::optional<std::int32_t> front,
                                                  std::int64_t limit, std::int64_t floatingLimit,
                                                  const std::vector<ToviCore::Rect>& displays, const AppLookup& app) {
    std::unordered_map<std::int32_t, std::pair<std::string, bool>> answers;
    auto lookup = [&](std::int32_t pid) -> const std::pair<std::string, bool>& {
        auto found = answers.find(pid);
        if (found == answers.end()) found = answers.emplace(pid, app(pid)).first;
        return found->second;
    };
    std::vector<std::pair<WindowEntry, std::string>> regular, floating;
    std::unordered_set<std::int32_t> titled;
    for (const auto& row : rows) {
        if (skip.count(row.pid) != 0) continue;
        const bool isFloating = row.layer != 0;
        if (isFloating) {
            if (row.layer < 1 || row.layer > 19 || !(row.alpha > 0.01) || Geo::width(row.bounds) < 100 ||
                Geo::height(row.bounds) < 40 || systemOwners().count(row.owner) != 0)
                continue;
            const double a = Geo::area(row.bounds);
            bool tooBig = false;
            for (const auto& d : displays)
                if (!(a < 0.9 * Geo::area(d))) tooBig = true;
            if (tooBig) continue;
        } else if (!row.isVisibleNormal()) {
            continue;
        }
        if (!displays.empty()) {
            bool onAny = false;
            for (const auto& d : displays)
                if (Geo::overlaps(row.bounds, d)) onAny = true;
            if (!onAny) continue;
        }
        const auto& [name, ok] = lookup(row.pid);
        if (!ok || name.empty()) continue;
        if (isFloating) {
            floating.emplace_back(row, name);
        } else {
            regular.emplace_back(row, name);
            if (hasTitle(row.title)) titled.insert(row.pid);
        }
    }
    std::vector<std::pair<WindowEntry, std::string>> combined;
    std::unordered_set<std::int32_t> seen;
    for (const auto& pair : regular) {
        if (static_cast<std::int64_t>(combined.size()) >= limit) break;
        const auto& row = pair.first;
        const bool first = seen.insert(row.pid).second;
        if (hasTitle(row.title) || (first && (titled.count(row.pid) == 0 || (front && row.pid == *front))))
            combined.push_back(pair);
    }
    const std::size_t regularCount = combined.size();
    for (auto& pair : pickFloating(floating, front, floatingLimit)) combined.push_back(std::move(pair));

    std::optional<std::size_t> marked;
    if (front) {
        for (std::size_t i = 0; i < combined.size() && !marked; ++i)
            if (combined[i].first.pid == *front && combined[i].first.isVisibleNormal()) marked = i;
        for (std::size_t i = 0; i < combined.size() && !marked; ++i)
            if (combined[i].first.pid == *front) marked = i;
    }
    std::vector<ToviCore::ScreenWindow> out;
    for (std::size_t i = 0; i < combined.size(); ++i) {
        const auto& [row, name] = combined[i];
        ToviCore::ScreenWindow w;
        w.number = static_cast<std::int64_t>(i) + 1;
        w.app = name;
        w.title = ToviPlatform::Text::trimmed(row.title);
        w.pid = row.pid;
        w.windowID = row.number < 0 ? 0
                     : row.number > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())
                         ? std::numeric_limits<std::uint32_t>::max()
                         : static_cast<std::uint32_t>(row.number);
        w.frame = Geo::standardized(row.bounds);
        w.front = marked && *marked == i;
        w.floating = i >= regularCount;
        out.push_back(w);
    }
    return out;
}

}  // namespace WindowList

}  // namespace ToviSense
