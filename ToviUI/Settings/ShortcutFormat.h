#pragma once
// The text form of a global shortcut (modifier symbols, then a key name:
// "⌃Space", "⌃⌥.") and the judgement of one key press while recording.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ToviUI {

struct ShortcutModifiers {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t control = 1;
    static constexpr std::int64_t option = 2;
    static constexpr std::int64_t shift = 4;
    static constexpr std::int64_t command = 8;

    [[nodiscard]] bool contains(std::int64_t member) const { return (rawValue & member) == member; }
    ShortcutModifiers& insert(std::int64_t member) {
        rawValue |= member;
        return *this;
    }
    [[nodiscard]] bool empty() const { return rawValue == 0; }
    // The symbols present, always in the order ⌃⌥⇧⌘.
    [[nodiscard]] std::string glyphs() const;

    bool operator==(const ShortcutModifiers&) const = default;
};

namespace ShortcutFormat {

struct Set {
    std::string text;
    bool operator==(const Set&) const = default;
};
// Refused; the sentence to show.
struct Reserved {
    std::string sentence;
    bool operator==(const Reserved&) const = default;
};
struct Cancel {
    bool operator==(const Cancel&) const = default;
};
struct Clear {
    bool operator==(const Clear&) const = default;
};
struct NeedsModifier {
    bool operator==(const NeedsModifier&) const = default;
};
using Outcome = std::variant<Set, Reserved, Cancel, Clear, NeedsModifier>;

// The name of a key with no printable character of its own (Space, arrows,
// F1–F15 …), by virtual key code.
[[nodiscard]] std::optional<std::string_view> named(std::uint16_t keyCode);
// Shortcuts the system owns ("⌘Q" …) and the one every app edits with.
[[nodiscard]] bool isReserved(std::string_view text);
[[nodiscard]] bool isEditing(std::string_view text);

// The key's name, else its typed characters trimmed and upper-cased.
[[nodiscard]] std::optional<std::string> keyName(std::uint16_t keyCode, std::optional<std::string_view> characters);
[[nodiscard]] std::string display(ShortcutModifiers modifiers, std::string_view key);
struct Parsed {
    ShortcutModifiers modifiers;
    std::string key;
    bool operator==(const Parsed&) const = default;
};
// Modifier symbols, then the key (ToviPlatform::ShortcutText). Nothing when
// the text holds no key after its symbols.
[[nodiscard]] std::optional<Parsed> parse(std::string_view text);
// The function keys, which may stand without ⌃, ⌥ or ⌘.
[[nodiscard]] bool allowsNoModifiers(std::string_view keyName);
[[nodiscard]] Outcome outcome(std::uint16_t keyCode, std::optional<std::string_view> characters,
                              ShortcutModifiers modifiers);

// What the recorder shows under itself when a key needs a modifier.
inline constexpr std::string_view needsModifierHint = "Add ⌃, ⌥ or ⌘";

// The recorder control's state while it records.
struct Recording {
    std::string shortcut;  // empty for none
    std::optional<std::string> hint;
    bool recording = false;
    bool operator==(const Recording&) const = default;
};
// A judged key press: a shortcut or a clear ends the recording, a refusal
// shows its sentence and goes on, Escape ends it leaving all as it was.
void apply(Recording& state, const Outcome& outcome);
// The shortcut as read aloud: "⌃⌥." reads "Control Option .", empty "None".
[[nodiscard]] std::string spoken(std::string_view shortcut);

}  // namespace ShortcutFormat
}  // namespace ToviUI
