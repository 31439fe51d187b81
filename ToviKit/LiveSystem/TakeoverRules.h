#pragma once
// The pure tests behind "was that input the person's, or ours?": whether a
// point falls on one of the app's own windows, whether the keys held now are
// (what is left of) one of the app's hot keys, and the record of the own
// windows that were stepped aside for an action.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "ToviControl/Shortcut/Shortcut.h"
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviKit::TakeoverRules {

// The app's windows out of the way for an action.
struct Aside {
    std::vector<ToviCore::Rect> frames;  // where the ordered-out windows were
    std::optional<double> backAt;        // uptime seconds they are due back; none while acting
    bool acting = false;                 // an action that moved them is running
    bool operator==(const Aside&) const = default;
};

// Some rectangle holds the point: left and top edges in, right and bottom out.
[[nodiscard]] bool inside(ToviCore::Point point, const std::vector<ToviCore::Rect>& frames);

// Whether the keys held now are one of the hot keys, or what remains of one
// while it is released. With nothing held any more it answers whether one of
// the app's hot keys fired just now (`hotkeyJustFired`): a quick key press of
// the person's own leaves nothing held either.
[[nodiscard]] bool isHotkeyChord(std::uint32_t heldModifiers, const std::set<std::uint32_t>& pressedKeys,
                                 const std::vector<ToviControl::Shortcut>& hotkeys, bool hotkeyJustFired);

}  // namespace ToviKit::TakeoverRules
