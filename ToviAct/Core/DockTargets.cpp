/*
 * Works out whether a screen point falls on the Dock and which tile is there, and words the
 * refusal for such a point. DockCaches::hit drives the rest: it takes the preferences, tests the
 * point against rough strips along the display edges, then against the zone around the item list,
 * and last asks the accessibility tree what is there and classifies it. Each stage can end the
 * search, so a point far from the Dock's edge costs no process lookup and no accessibility call.
 * The DockTile functions keep no state; DockCaches holds the pid, preferences and list frame
 * between calls.
 */
#include "ToviAct/Core/DockTargets.h"

#include <algorithm>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/ProcessLiveness.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::Point;
using ToviCore::Rect;

namespace {

constexpr float dockListTimeout = 0.05f;
constexpr std::string_view dockBundleID = "com.apple.dock";

}  // namespace

// With the defaults this is 64 + 32 = 96 points, and with magnification on it is 128 + 32 = 160,
// since a magnified tile may grow past its resting size. A tile size of zero or less still leaves
// a strip of 32.
double DockTile::Prefs::reach() const {
    if (magnification) return std::max(largeSize, tileSize) + 32;
    return tileSize > 0 ? tileSize + 32 : 32;
}

// For a display at (0, 0) of 1440 by 900 and the default preferences, the strip starts at y = 900
// - 96 = 804 and runs the full width. Any orientation other than "left" or "right" is taken as the
// bottom.
std::vector<Rect> DockTile::band(const Prefs& prefs, const std::vector<Rect>& displays) {
    const double thickness = prefs.reach();
    std::vector<Rect> out;
    out.reserve(displays.size());
    for (const Rect& d : displays) {
        if (prefs.orientation == "left")
            out.push_back(Rect{d.x, d.y, thickness, d.h});
        else if (prefs.orientation == "right")
            out.push_back(Rect{d.x + d.w - thickness, d.y, thickness, d.h});
        else
            out.push_back(Rect{d.x, d.y + d.h - thickness, d.w, thickness});
    }
    return out;
}

std::vector<Rect> DockTile::zones(const std::optional<Rect>& list, const Prefs& prefs, const std::vector<Rect>& band) {
    // Writing the tests as !(x > 0) also turns away a NaN size, which x <= 0 would let through.
    if (!list || !(list->w > 0) || !(list->h > 0)) return band;
    const Rect& l = *list;
    const bool bottom = prefs.orientation != "left" && prefs.orientation != "right";
    const double depth = bottom ? l.h : l.w;
    const double grown = prefs.largeSize - depth;
    // The margin points away from the screen edge, where magnified tiles grow. A bottom list 80
    // high with a largeSize of 128 gives 48 + 4 = 52, so the zone begins 52 above the list and is
    // 80 + 52 + 4 = 136 high, ending 4 below it. Without magnification, or when the list is
    // already deeper than largeSize, 4 points are left on that side as well.
    const double margin = prefs.magnification && grown >= 0 ? grown + 4 : 4;
    Rect zone;
    if (prefs.orientation == "left")
        zone = Rect{l.x - 4, l.y - 4, l.w + margin + 4, l.h + 8};
    else if (prefs.orientation == "right")
        zone = Rect{l.x - margin, l.y - 4, l.w + margin + 4, l.h + 8};
    else
        zone = Rect{l.x - 4, l.y - margin, l.w + 8, l.h + margin + 4};
    std::vector<Rect> out{zone};
    if (prefs.autohide) out.insert(out.end(), band.begin(), band.end());
    return out;
}

bool DockTile::onDockBar(Point p, const std::vector<Rect>& zones) {
    return std::any_of(zones.begin(), zones.end(), [&](const Rect& z) { return z.contains(p.x, p.y); });
}

DockTile DockTile::classify(const std::optional<std::string>& role, const std::optional<std::string>& subrole,
                            const std::optional<std::string>& title, const std::optional<std::string>& listRole,
                            const std::optional<std::string>& listParentRole) {
    if (role == P::AXRoles::dockItem) {
        // An absent role compares unequal to the constants, so an item whose parents could not be
        // read ends up as notDock.
        if (listRole != P::AXRoles::list || listParentRole != P::AXRoles::application) return notDock();
        if (subrole != P::AXSubroles::applicationDockItem) return other();
        // An empty title becomes no title, so callers have one case to test for a nameless app
        // tile.
        return app(title && !title->empty() ? title : std::nullopt);
    }
    // A point between tiles can land on the list itself; it is still the Dock, though no item.
    if (role == P::AXRoles::list) return other();
    return notDock();
}

namespace DockRefusal {

// A list of 40 names is cut after the 30th without a mark, and an item's name is cut by the prefix
// call, which keeps the sentence short.
std::string message(const std::optional<std::string>& item, const std::vector<std::string>& dock) {
    std::string out = "that point is on the Dock";
    if (item) out += " (" + P::Text::prefix(*item, 60) + ")";
    out += ToviCore::AssistantName::named(
        "; @NAME@ never clicks the Dock by position. To open or switch to an app use open with its name");
    if (!dock.empty()) {
        out += ". Dock: ";
        const std::size_t count = std::min<std::size_t>(dock.size(), 30);
        for (std::size_t i = 0; i < count; ++i) out += (i ? ", " : "") + dock[i];
    }
    return out;
}

}  // namespace DockRefusal

DockTile::Prefs DockCaches::prefs(const ActClock& time) {
    const double now = time.nowMS();
    // The test now >= atMS drops a reading that seems to come from the future, as when another
    // clock is passed in. A reading made at 5000 serves until just before 6000.
    if (auto kept = prefs_.get(); kept && now >= kept->atMS && now - kept->atMS < validMS) return kept->prefs;
    DockTile::Prefs out;
    if (auto* preferences = P::desktop().preferencesFacility.get()) {
        const auto read = [&](std::string_view key) { return preferences->copyValue(key, dockBundleID); };
        if (auto v = read("orientation"); v && v->as<std::string>()) out.orientation = *v->as<std::string>();
        if (auto v = read("autohide"); v && v->as<bool>()) out.autohide = *v->as<bool>();
        if (auto v = read("magnification"); v && v->as<bool>()) out.magnification = *v->as<bool>();
        if (auto v = read("largesize"); v && v->number()) out.largeSize = *v->number();
        if (auto v = read("tilesize"); v && v->number()) out.tileSize = *v->number();
    }
    // Stored even when no preferences facility exists, so the defaults also stand for validMS
    // before the next try.
    prefs_.set(ReadPrefs{now, out});
    return out;
}

std::optional<std::int32_t> DockCaches::pid() {
    // The pid has no time limit; it is kept as long as its process is alive. A failed lookup
    // stores nothing, so the next call searches again.
    if (auto kept = pid_.get(); kept && *kept >= 1 && ProcessLiveness::isAlive(*kept)) return kept;
    auto* workspace = P::desktop().workspaceFacility.get();
    if (!workspace) return std::nullopt;
    const auto running = workspace->runningApplications(dockBundleID);
    if (running.empty()) return std::nullopt;
    pid_.set(running.front().pid);
    return running.front().pid;
}

std::optional<Rect> DockCaches::listFrame(std::int32_t pid, const ActClock& time) {
    const double now = time.nowMS();
    // The pid is part of the key, so the frame of an earlier Dock process is not reused after a
    // restart.
    if (auto kept = list_.get(); kept && kept->pid == pid && now >= kept->atMS && now - kept->atMS < validMS)
        return kept->frame;
    std::optional<Rect> frame;
    for (const auto& child : AX::children(AX::application(pid, dockListTimeout)))
        if (AX::role(child) == P::AXRoles::list) {
            // Only the first list child counts. If its frame cannot be read the search still
            // stops, and the empty result is cached like a frame; zones then falls back to the
            // band.
            if (auto f = AX::frame(child)) frame = core(*f);
            break;
        }
    list_.set(ReadList{pid, now, frame});
    return frame;
}

std::optional<DockCaches::Hit> DockCaches::hit(Point point, const ActClock& time) {
    const DockTile::Prefs dockPrefs = prefs(time);
    const auto band = DockTile::band(dockPrefs, Desktop::displays());
    // This test comes before the pid and list lookups because it needs only preferences and
    // displays. As both tests must pass, the zones below can narrow the band but not widen it.
    if (!DockTile::onDockBar(point, band)) return std::nullopt;
    const auto dock = pid();
    if (!dock) return std::nullopt;
    if (!DockTile::onDockBar(point, DockTile::zones(listFrame(*dock, time), dockPrefs, band))) return std::nullopt;
    const auto found = AX::elementAt(platform(point), AX::application(*dock, AX::defaultTimeout));
    // A Hit holding notDock differs from no Hit: the point was inside the zone, but no element was
    // found there.
    if (!found) return Hit{DockTile::notDock(), std::nullopt};
    // The code below reads the answers by position: 0 role, 1 subrole, 2 title, 3 parent. Changing
    // this order means changing those indexes too.
    const std::vector<std::string> names{std::string(P::AXAttr::role), std::string(P::AXAttr::subrole),
                                         std::string(P::AXAttr::title), std::string(P::AXAttr::parent)};
    AX::setTimeout(*found, AX::defaultTimeout);
    auto item = AX::values(*found, names);
    // The hit test may return something inside a tile, so one step up is tried; deeper nesting is
    // not followed.
    if (AX::string(item[0]) != P::AXRoles::dockItem)
        if (auto parent = AX::element(item[3]); parent && AX::role(*parent) == P::AXRoles::dockItem)
            item = AX::values(*parent, names);
    std::optional<std::string> listRole, listParentRole;
    if (auto list = AX::element(item[3])) {
        listRole = AX::role(*list);
        if (auto above = AX::element(*list, P::AXAttr::parent)) listParentRole = AX::role(*above);
    }
    // The element handed back is the one found at the point, even when the tile was read from its
    // parent.
    return Hit{
        DockTile::classify(AX::string(item[0]), AX::string(item[1]), AX::string(item[2]), listRole, listParentRole),
        found};
}

}  // namespace ToviAct
