/*
 * Looks up a layout's key map in both directions: from a key press to the text it types, and from
 * a text back to a key press that types it.
 */
#include "ToviPlatform/Desktop/KeyboardLayouts.h"

#include <array>

namespace ToviPlatform {

std::optional<std::string> KeyLayout::translate(std::uint16_t keyCode, std::uint32_t modifierState) const {
    // Command, Caps Lock and Control are masked off, so state 18 (Control and Shift) is looked up
    // as 2.
    const std::uint32_t state = modifierState & (ModifierState::shift | ModifierState::option);
    auto it = keys.find({keyCode, state});
    if (it == keys.end() && state != ModifierState::none) {
        // Keys such as Return or the arrows type the same under any modifier.
        auto plain = keys.find({keyCode, ModifierState::none});
        // Only a single control byte may stand in for the missing entry; a printable key answers
        // nothing rather than its unmodified text.
        if (plain != keys.end() && plain->second.size() == 1 &&
            (static_cast<unsigned char>(plain->second[0]) < 0x20 || plain->second[0] == 0x7F))
            return plain->second;
        return std::nullopt;
    }
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

std::optional<std::pair<std::uint16_t, std::uint32_t>> KeyLayout::keyFor(std::string_view character) const {
    static constexpr std::array<std::uint32_t, 4> states = {
        ModifierState::none, ModifierState::shift, ModifierState::option, ModifierState::shift | ModifierState::option};
    // Typing keys before the keypad and the other keys.
    auto typing = [](std::uint16_t code) { return code <= 50 || code == 93 || code == 94; };
    // The map is sorted by key code first, so within one state the first match has the lowest
    // code.
    for (bool typingKeys : {true, false})
        for (auto state : states)
            for (const auto& [key, text] : keys)
                if (typing(key.first) == typingKeys && key.second == state && text == character) return key;
    return std::nullopt;
}

}  // namespace ToviPlatform
