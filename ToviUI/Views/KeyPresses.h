#pragma once
// A key event of the app's windows in the terms of the shortcuts' text form:
// Control as ⌃, Alt as ⌥, Shift as ⇧ and the Meta (Super) key as ⌘; a key
// by its code when it has a name of its own (Space, arrows, F1 …), else by
// the character it types.
#include <QKeyEvent>
#include <cstdint>
#include <optional>
#include <string>

#include "ToviUI/Settings/ShortcutFormat.h"

namespace ToviUI::KeyPresses {

// A key code no named key has: the typed characters name the key.
inline constexpr std::uint16_t characterKey = 0xFFFF;

struct Key {
    std::uint16_t keyCode = characterKey;
    std::string characters;  // empty for a named key
};

[[nodiscard]] ShortcutModifiers modifiersOf(Qt::KeyboardModifiers qt);
[[nodiscard]] bool isModifierKey(int key);
// The key of an event that is no modifier key.
[[nodiscard]] Key keyOf(const QKeyEvent& event);
// The event's key with its modifiers, as a shortcut would name them (none for a
// modifier key, or a key with no name).
[[nodiscard]] std::optional<ShortcutFormat::Parsed> asShortcut(const QKeyEvent& event);

}  // namespace ToviUI::KeyPresses
