/*
 * Answers from its arguments alone, keeping no state between calls, whether a point or the held
 * keys belong to the app.
 */
#include "ToviKit/LiveSystem/TakeoverRules.h"

#include <algorithm>

namespace ToviKit::TakeoverRules {

bool inside(ToviCore::Point point, const std::vector<ToviCore::Rect>& frames) {
    return std::any_of(frames.begin(), frames.end(),
                       [&](const ToviCore::Rect& r) { return r.contains(point.x, point.y); });
}

bool isHotkeyChord(std::uint32_t heldModifiers, const std::set<std::uint32_t>& pressedKeys,
                   const std::vector<ToviControl::Shortcut>& hotkeys, bool hotkeyJustFired) {
    if (heldModifiers == 0 && pressedKeys.empty()) return hotkeyJustFired;
    for (const ToviControl::Shortcut& shortcut : hotkeys) {
        // One modifier foreign to the hot key rules it out; a missing one may already have been
        // released.
        if ((heldModifiers & ~shortcut.modifiers) != 0) continue;
        if (std::any_of(pressedKeys.begin(), pressedKeys.end(),
                        [&](std::uint32_t key) { return key != shortcut.keyCode; }))
            continue;
        // For cmd+shift+K, cmd alone passes as a remnant, but cmd+K fails.
        if (heldModifiers == shortcut.modifiers || pressedKeys.empty()) return true;
    }
    return false;
}

}  // namespace ToviKit::TakeoverRules
