#pragma once
// One system-wide key combination as hot keys register it: a virtual key
// code and a Carbon modifier mask. Pure value; every failure is an absent
// result.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ToviCore/Actions/KeyCombo.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviControl {

struct Shortcut {
    static constexpr std::uint32_t cmdKey = 0x100;
    static constexpr std::uint32_t shiftKey = 0x200;
    static constexpr std::uint32_t optionKey = 0x800;
    static constexpr std::uint32_t controlKey = 0x1000;
    static constexpr std::uint32_t modifierMask = cmdKey | shiftKey | optionKey | controlKey;
    static constexpr std::uint32_t escapeKeyCode = 53;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    Shortcut() = default;
    // Keeps only the four modifier bits.
    Shortcut(std::uint32_t keyCode, std::uint32_t modifiers);

    bool operator==(const Shortcut&) const = default;

    // Written or spoken text: "⌃Space", "cmd+shift+4", "control option space".
    static std::optional<Shortcut> parse(std::string_view text);
    // Absent with fn, with a key that has no code, or without a modifier
    // unless the key is F1–F20.
    static std::optional<Shortcut> fromCombo(const ToviCore::KeyCombo& combo);
    // From a key event's code and Quartz flags; other flag bits are ignored.
    static Shortcut fromEvent(std::uint16_t keyCode, std::uint64_t eventFlags);

    bool hasControl() const { return (modifiers & controlKey) != 0; }
    bool hasOption() const { return (modifiers & optionKey) != 0; }
    bool hasShift() const { return (modifiers & shiftKey) != 0; }
    bool hasCommand() const { return (modifiers & cmdKey) != 0; }
    bool isFunctionKey() const;

    // Absent when the key code has no name.
    std::optional<ToviCore::KeyCombo> keyCombo() const;
    // Menu glyphs: "⌃⌥.", "⇧⌘4".
    std::string display() const;
    // Spoken: "Control Option .".
    std::string words() const;
    // The key alone as shown: "Space", "A", "F12", "Key 10".
    static std::string keyDisplayName(std::uint32_t keyCode);

    // {"keyCode": n, "modifiers": n}.
    ToviPlatform::Json toJson() const;
    // Both keys required, unsigned 32-bit integers, stored unmasked. Throws
    // ToviPlatform::JsonDecodeError.
    static Shortcut fromJson(const ToviPlatform::Json& json);

    // Key name (lower case) to virtual key code.
    static const std::map<std::string, std::uint32_t>& keyCodes();
    static const std::map<std::uint32_t, std::string>& keyNames();
    static const std::set<std::uint32_t>& functionKeyCodes();
    static const std::map<std::uint32_t, std::string>& displayOverrides();
    static const std::map<std::uint32_t, std::string>& spokenOverrides();
};

}  // namespace ToviControl

template <>
struct std::hash<ToviControl::Shortcut> {
    std::size_t operator()(const ToviControl::Shortcut& shortcut) const noexcept;
};
