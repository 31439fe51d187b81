#pragma once
// The keyboard's codes as events carry them: the modifier keys and their
// flag bits, the named keys, the flags some keys carry by themselves, and the
// US layout that stands in when the current layout cannot say which key makes
// a character. The tables are built once and read-only afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "ToviCore/Actions/KeyCombo.h"
#include "ToviPlatform/Desktop/Events.h"

namespace ToviAct {

// How one character or key is typed: a key and the modifiers held for it.
struct KeyStroke {
    std::uint16_t code = 0;   // virtual key code
    std::uint64_t flags = 0;  // event flags that must be held
    bool operator==(const KeyStroke&) const = default;
};

namespace KeyCodes {

namespace Flags = ToviPlatform::EventFlags;
inline constexpr std::uint64_t shiftFlag = Flags::shift;
inline constexpr std::uint64_t controlFlag = Flags::control;
inline constexpr std::uint64_t optionFlag = Flags::option;
inline constexpr std::uint64_t cmdFlag = Flags::command;
inline constexpr std::uint64_t numericPadFlag = Flags::numericPad;
inline constexpr std::uint64_t fnFlag = Flags::secondaryFn;

[[nodiscard]] std::uint16_t code(ToviCore::KeyModifier modifier);
[[nodiscard]] std::uint64_t flag(ToviCore::KeyModifier modifier);
// The modifiers whose bits are set; every other bit is ignored.
[[nodiscard]] std::set<ToviCore::KeyModifier> modifiers(std::uint64_t flags);
// What a key sets by itself: the arrows the numeric-pad and fn bits, the
// navigation keys, forward delete and the function keys the fn bit.
[[nodiscard]] std::uint64_t intrinsicFlags(std::string_view key);
// The named keys (as KeyCombo::parse spells them) to their codes.
[[nodiscard]] const std::map<std::string, std::uint16_t, std::less<>>& named();
// Lower-case characters of the US keyboard to their strokes.
[[nodiscard]] const std::map<std::string, KeyStroke, std::less<>>& usLayout();

}  // namespace KeyCodes
}  // namespace ToviAct

template <>
struct std::hash<ToviAct::KeyStroke> {
    std::size_t operator()(const ToviAct::KeyStroke& stroke) const noexcept {
        return std::hash<std::uint64_t>{}(stroke.flags * 65599u + stroke.code);
    }
};
