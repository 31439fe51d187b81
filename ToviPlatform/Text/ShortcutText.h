#pragma once
// The text form of a key combination: modifier symbols (⌃ ⌥ ⇧ ⌘, in any
// order, blanks or "+" allowed between them and before the key), then the
// key as written: "⌃Space", "⌘ + ⇧ + 4", "⌃⌥.". A text that opens with no
// symbol is all key ("Ctrl+Space"): its readers make of it what they know.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ToviPlatform::ShortcutText {

// Declaration order is the order the symbols show in.
enum class Modifier : std::uint8_t { control, option, shift, command };

inline constexpr std::array<Modifier, 4> modifierOrder{Modifier::control, Modifier::option, Modifier::shift,
                                                       Modifier::command};

// "⌃", "⌥", "⇧", "⌘".
[[nodiscard]] std::string_view glyph(Modifier modifier);

struct Modifiers {
    std::uint8_t bits = 0;

    [[nodiscard]] bool contains(Modifier modifier) const { return (bits & bit(modifier)) != 0; }
    Modifiers& insert(Modifier modifier) {
        bits = static_cast<std::uint8_t>(bits | bit(modifier));
        return *this;
    }
    [[nodiscard]] bool empty() const { return bits == 0; }
    // The symbols present, always in the order ⌃⌥⇧⌘.
    [[nodiscard]] std::string glyphs() const;

    bool operator==(const Modifiers&) const = default;

private:
    static constexpr std::uint8_t bit(Modifier modifier) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(modifier));
    }
};

struct Parsed {
    Modifiers modifiers;
    // Trimmed of blanks; never empty. "+" when a "+" follows the symbols
    // and nothing else does ("⌃+").
    std::string key;
    bool operator==(const Parsed&) const = default;
};

// Nothing when the text, trimmed of blanks, holds no key.
[[nodiscard]] std::optional<Parsed> parse(std::string_view text);

}  // namespace ToviPlatform::ShortcutText
