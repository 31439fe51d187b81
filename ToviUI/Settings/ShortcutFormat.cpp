/*
 * Judges key presses and converts shortcuts between modifier bits, symbol text and spoken words.
 * outcome() names the key, joins the name to the modifier glyphs and compares that text with the
 * reserved lists; apply() then carries the verdict into the recorder's state. The conversions
 * share one table of four modifiers, so bits, platform modifiers and words stay in step.
 */
#include "ToviUI/Settings/ShortcutFormat.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ToviPlatform/Text/ShortcutText.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace Text = ToviPlatform::Text;

namespace {

using ToviPlatform::ShortcutText::Modifier;

// Ties a bit of ShortcutModifiers to the platform's modifier and its spoken word. The word ends in
// a space because spoken() puts it directly in place of the glyph.
struct Symbol {
    std::int64_t member;
    Modifier modifier;
    std::string_view spoken;
};
constexpr std::array<Symbol, 4> symbols{{{ShortcutModifiers::control, Modifier::control, "Control "},
                                         {ShortcutModifiers::option, Modifier::option, "Option "},
                                         {ShortcutModifiers::shift, Modifier::shift, "Shift "},
                                         {ShortcutModifiers::command, Modifier::command, "Command "}}};

ToviPlatform::ShortcutText::Modifiers lowered(ShortcutModifiers modifiers) {
    ToviPlatform::ShortcutText::Modifiers out;
    for (const auto& s : symbols)
        if (modifiers.contains(s.member)) out.insert(s.modifier);
    return out;
}

// Searched from front to back, so the order is free but the codes must be unique. The size must
// equal the number of entries: a larger one would add a pair of code 0 and empty text, which
// named() would return for key code 0.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 30> names{{
    {49, "Space"}, {36, "↩"},    {76, "⌤"},    {48, "⇥"},    {51, "⌫"},    {117, "⌦"},   {53, "⎋"},   {122, "F1"},
    {109, "F10"},  {105, "F13"}, {123, "←"},   {124, "→"},   {125, "↓"},   {126, "↑"},   {115, "↖"},  {119, "↘"},
    {116, "⇞"},    {121, "⇟"},   {103, "F11"}, {107, "F14"}, {120, "F2"},  {99, "F3"},   {118, "F4"}, {96, "F5"},
    {97, "F6"},    {98, "F7"},   {100, "F8"},  {101, "F9"},  {111, "F12"}, {113, "F15"},
}};

// Compared as whole strings with the text outcome() builds, so an entry needs its modifiers in the
// order ⌃⌥⇧⌘ and its key spelt as in names: "⌘Space", not "⌘ ".
constexpr std::array<std::string_view, 5> reserved{"⌘Q", "⌘W", "⌘⇥", "⌘Space", "⌘H"};
// The window switching and closing of the Linux desktops (Alt as ⌥).
constexpr std::array<std::string_view, 3> desktopReserved{"⌥⇥", "⌥⇧⇥", "⌥F4"};

bool isDesktopReserved(std::string_view text) {
    return std::find(desktopReserved.begin(), desktopReserved.end(), text) != desktopReserved.end();
}

}  // namespace

std::string ShortcutModifiers::glyphs() const { return lowered(*this).glyphs(); }

namespace ShortcutFormat {

std::optional<std::string_view> named(std::uint16_t keyCode) {
    for (const auto& [code, name] : names)
        if (code == keyCode) return name;
    return std::nullopt;
}

bool isReserved(std::string_view text) {
    return std::find(reserved.begin(), reserved.end(), text) != reserved.end() || isDesktopReserved(text);
}

bool isEditing(std::string_view text) { return text == "⇧⌘Z"; }

std::optional<std::string> keyName(std::uint16_t keyCode, std::optional<std::string_view> characters) {
    // The code table wins over the typed characters. Without it the space bar would have no name,
    // as its character is trimmed away to nothing.
    if (auto name = named(keyCode)) return std::string(*name);
    if (!characters) return std::nullopt;
    std::string text = Text::uppercased(Text::trimmed(*characters));
    if (text.empty()) return std::nullopt;
    return text;
}

std::string display(ShortcutModifiers modifiers, std::string_view key) { return modifiers.glyphs() + std::string(key); }

std::optional<Parsed> parse(std::string_view text) {
    const auto read = ToviPlatform::ShortcutText::parse(text);
    if (!read) return std::nullopt;
    Parsed parsed{.key = read->key};
    for (const auto& s : symbols)
        if (read->modifiers.contains(s.modifier)) parsed.modifiers.insert(s.member);
    return parsed;
}

// The length test keeps the plain letter F from counting as a function key. The number itself is
// not limited, so "F20" passes as well as "F5".
bool allowsNoModifiers(std::string_view keyName) {
    if (keyName.size() < 2 || keyName.front() != 'F') return false;
    std::string_view rest = keyName.substr(1);
    if (rest.front() == '+' || rest.front() == '-') rest.remove_prefix(1);
    // The sign may have been all that followed the F; all_of is true for an empty range, so
    // emptiness needs its own test.
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Outcome outcome(std::uint16_t keyCode, std::optional<std::string_view> characters, ShortcutModifiers modifiers) {
    // Delete (51), forward delete (117) and Escape (53) steer the recorder only when pressed
    // alone. With ⌃ held they go on and can become part of a shortcut.
    if (modifiers.empty()) {
        if (keyCode == 51 || keyCode == 117) return Clear{};
        if (keyCode == 53) return Cancel{};
    }
    const auto name = keyName(keyCode, characters);
    if (!name) return NeedsModifier{};
    const bool function = allowsNoModifiers(*name);
    // Shift is left out on purpose of the rule: ⇧A still needs another modifier, while ⇧F5 passes
    // as a function key.
    const bool chord = modifiers.contains(ShortcutModifiers::control) ||
                       modifiers.contains(ShortcutModifiers::option) || modifiers.contains(ShortcutModifiers::command);
    if (!chord && !function) return NeedsModifier{};
    const std::string text = modifiers.glyphs() + *name;
    // Asked first because isReserved() also accepts the desktop entries and would lead to the
    // macOS sentence.
    if (isDesktopReserved(text)) return Reserved{text + " is used by the desktop"};
    if (isReserved(text)) return Reserved{text + " is used by macOS"};
    const bool commandAlone = modifiers == ShortcutModifiers{ShortcutModifiers::command};
    // ⌘K is refused, while ⌃⌘K and ⌘F5 are accepted. ⇧⌘Z holds two modifiers, so the ⌘-only test
    // misses it and isEditing() has to catch it.
    if ((commandAlone && !function) || isEditing(text)) return Reserved{text + " is used by every app. Add ⌃ or ⌥."};
    return Set{text};
}

void apply(Recording& state, const Outcome& outcome) {
    if (const auto* set = std::get_if<Set>(&outcome)) {
        state.shortcut = set->text;
        state.hint.reset();
        state.recording = false;
    } else if (const auto* refused = std::get_if<Reserved>(&outcome)) {
        state.hint = refused->sentence;
    } else if (std::holds_alternative<Clear>(outcome)) {
        state.shortcut.clear();
        state.recording = false;
    } else if (std::holds_alternative<Cancel>(outcome)) {
        state.recording = false;
    } else {
        // Left for NeedsModifier, with recording still on. An alternative added to Outcome would
        // also land here unless it gets its own branch.
        state.hint = std::string(needsModifierHint);
    }
}

std::string spoken(std::string_view shortcut) {
    if (shortcut.empty()) return "None";
    std::string text(shortcut);
    // Only the four modifier glyphs are replaced; a key's own symbol stays, so "⌃⇥" becomes
    // "Control ⇥".
    for (const auto& s : symbols)
        text = Text::replacingAll(text, ToviPlatform::ShortcutText::glyph(s.modifier), s.spoken);
    return text;
}

}  // namespace ShortcutFormat
}  // namespace ToviUI
