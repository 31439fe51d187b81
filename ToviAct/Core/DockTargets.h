#pragma once
// Whether a screen point lies on the Dock and what is there, from the
// Dock's preferences, its accessibility tree and the displays. The agent
// never clicks the Dock by position: a press on an app's tile is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviAct/Core/Waits.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Desktop/AXTypes.h"

namespace ToviAct {

// What the verb will do at a point: press it (click, hover, drag, stroke,
// type) or only read or scroll there.
enum class DockPointUse { press, other };

struct DockTile {
    enum class Kind { app, other, notDock };
    Kind kind = Kind::notDock;
    std::optional<std::string> title;  // an app tile's title, when not empty

    bool operator==(const DockTile&) const = default;
    static DockTile app(std::optional<std::string> title) { return {Kind::app, std::move(title)}; }
    static DockTile other() { return {Kind::other, std::nullopt}; }
    static DockTile notDock() { return {}; }

    // The geometry preferences of "com.apple.dock"; a missing value or one
    // of another type takes the default.
    struct Prefs {
        std::string orientation = "bottom";
        bool autohide = false;
        bool magnification = false;
        double largeSize = 128;
        double tileSize = 64;

        bool operator==(const Prefs&) const = default;
        // How far the Dock reaches from its edge, in points.
        [[nodiscard]] double reach() const;
    };

    // One strip per display along the Dock's edge ("left", "right", else the bottom).
    [[nodiscard]] static std::vector<ToviCore::Rect> band(const Prefs& prefs,
                                                          const std::vector<ToviCore::Rect>& displays);
    // The zone around the Dock's item list (the band when its frame is not
    // known), with the band added when the Dock hides itself.
    [[nodiscard]] static std::vector<ToviCore::Rect> zones(const std::optional<ToviCore::Rect>& list,
                                                           const Prefs& prefs, const std::vector<ToviCore::Rect>& band);
    [[nodiscard]] static bool onDockBar(ToviCore::Point p, const std::vector<ToviCore::Rect>& zones);
    // An item of the Dock's list of the Dock's application is an app tile
    // (subrole "AXApplicationDockItem") or another item; the list itself is
    // "other"; anything else is not the Dock.
    [[nodiscard]] static DockTile classify(const std::optional<std::string>& role,
                                           const std::optional<std::string>& subrole,
                                           const std::optional<std::string>& title,
                                           const std::optional<std::string>& listRole,
                                           const std::optional<std::string>& listParentRole);
};

namespace DockRefusal {
// "that point is on the Dock (item); <name> never clicks the Dock by
// position. …", with the first 30 Dock names when there are any.
[[nodiscard]] std::string message(const std::optional<std::string>& item, const std::vector<std::string>& dock);
}  // namespace DockRefusal

// The Dock's pid, preferences and list frame, each reused for a while.
class DockCaches {
public:
    static constexpr double validMS = 1000;

    [[nodiscard]] DockTile::Prefs prefs(const ActClock& time);
    [[nodiscard]] std::optional<std::int32_t> pid();
    // The frame of the Dock's "AXList", none when it cannot be read.
    [[nodiscard]] std::optional<ToviCore::Rect> listFrame(std::int32_t pid, const ActClock& time);
    // The point's tile and the element there; none when the point is not on the Dock.
    struct Hit {
        DockTile tile;
        std::optional<ToviPlatform::Element> element;
    };
    [[nodiscard]] std::optional<Hit> hit(ToviCore::Point point, const ActClock& time);

private:
    struct ReadPrefs {
        double atMS = 0;
        DockTile::Prefs prefs;
    };
    struct ReadList {
        std::int32_t pid = 0;
        double atMS = 0;
        std::optional<ToviCore::Rect> frame;
    };
    ValueSlot<std::int32_t> pid_;
    ValueSlot<ReadPrefs> prefs_;
    ValueSlot<ReadList> list_;
};

}  // namespace ToviAct
