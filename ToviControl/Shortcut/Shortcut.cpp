/*
 * Converts a key combination between text, a KeyCombo of key name and modifier set, the stored
 * pair of key code and modifier mask, key event flags and JSON. Text goes through the symbol
 * reader, then the combination parser, then fromCombo, which holds the rules for what may be a
 * shortcut. The constructor, fromEvent and fromJson do not apply those rules, so a value can hold
 * a code without a name, and the functions that show it must cope with that. Key names and codes
 * come from the shared static tables.
 */
#include "ToviControl/Shortcut/Shortcut.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Text/ShortcutText.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviControl {

namespace {

namespace Text = ToviPlatform::Text;
using ToviCore::KeyModifier;
namespace ShortcutText = ToviPlatform::ShortcutText;

// Pairs the symbol reader's modifiers with those of the combination parser, so parse can merge
// both sets. fn has no partner here.
constexpr std::pair<ShortcutText::Modifier, KeyModifier> symbolModifiers[] = {
    {ShortcutText::Modifier::control, KeyModifier::control},
    {ShortcutText::Modifier::option, KeyModifier::option},
    {ShortcutText::Modifier::shift, KeyModifier::shift},
    {ShortcutText::Modifier::command, KeyModifier::cmd},
};

// Key glyphs the combination parser does not know as aliases.
std::string renameKeyGlyph(const std::string& word) {
    // These are glyphs that displayOverrides writes, so losing one would stop parse from reading
    // what display shows. Example: "⌃⌦" leaves the key "⌦", which becomes "forwarddelete" and then
    // code 117.
    if (word == "\u2196") return "home";
    if (word == "\u2198") return "end";
    if (word == "\u21de") return "pageup";
    if (word == "\u21df") return "pagedown";
    if (word == "\u2326") return "forwarddelete";
    return word;
}

// Accepts a JSON number in any of its three storage forms if it is whole and lies in 0 to
// 4294967295. Other types, such as true or "49", give an empty result and are not converted.
std::optional<std::uint32_t> unsigned32(const ToviPlatform::Json& value) {
    // is_number_integer is true for unsigned numbers too, so this branch takes them first and
    // reads the full 64 bits. 4294967296 is then refused by the range check instead of being cut
    // down to 0.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n >= 0 && n <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
            return static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        // A whole number written with a fraction or exponent ("49.0") is exact.
        double d = value.get<double>();
        // The range is tested before the cast, which would be undefined for a value that does not
        // fit. 49.0 passes, while 49.5 fails because its floor is 49.
        if (std::isfinite(d) && d >= 0 && d <= 4294967295.0 && std::floor(d) == d) return static_cast<std::uint32_t>(d);
    }
    return std::nullopt;
}

// Throws with one message when there is no member and another when the member is not a usable
// number, so the two failures can be told apart.
std::uint32_t decodeField(const ToviPlatform::Json& json, const char* key) {
    const auto* member = ToviPlatform::JsonCoding::optionalMember(json, key);
    if (!member) throw ToviPlatform::JsonDecodeError(std::string("No value associated with key \"") + key + "\".");
    auto value = unsigned32(*member);
    if (!value)
        throw ToviPlatform::JsonDecodeError(std::string("Expected an unsigned 32-bit integer for \"") + key + "\".");
    return *value;
}

}  // namespace

Shortcut::Shortcut(std::uint32_t keyCode, std::uint32_t modifiers)
    : keyCode(keyCode), modifiers(modifiers & modifierMask) {}

// Example: "⌘⇧4" is read as two symbols and the key "4"; the parser turns "4" into a combo, the
// loop adds cmd and shift, and fromCombo returns code 21 with mask 0x300. An empty result at any
// stage ends the parse.
std::optional<Shortcut> Shortcut::parse(std::string_view text) {
    // Symbols first, then the key or the combination in words.
    const auto read = ShortcutText::parse(text);
    if (!read) return std::nullopt;
    auto combo = ToviCore::KeyCombo::parse(renameKeyGlyph(read->key));
    if (!combo) return std::nullopt;
    // Modifiers may come from symbols and words at once. Inserting one that is already there
    // changes nothing, so "⌃Ctrl+Space" gives just mask 0x1000.
    for (const auto& [modifier, member] : symbolModifiers)
        if (read->modifiers.contains(modifier)) combo->modifiers.insert(member);
    return fromCombo(*combo);
}

std::optional<Shortcut> Shortcut::fromCombo(const ToviCore::KeyCombo& combo) {
    // The mask has no bit for fn, so dropping it would turn fn+F5 into plain F5 without notice.
    if (combo.modifiers.contains(KeyModifier::fn)) return std::nullopt;
    const auto& codes = keyCodes();
    auto found = codes.find(combo.key);
    if (found == codes.end()) return std::nullopt;
    // A combo without modifiers passes only for a function key: "f5" gives code 96 and mask 0, "a"
    // is refused. Shift alone counts as a modifier, so shift with "a" passes.
    if (combo.modifiers.empty() && !functionKeyCodes().contains(found->second)) return std::nullopt;
    std::uint32_t mask = 0;
    if (combo.modifiers.contains(KeyModifier::control)) mask |= controlKey;
    if (combo.modifiers.contains(KeyModifier::option)) mask |= optionKey;
    if (combo.modifiers.contains(KeyModifier::shift)) mask |= shiftKey;
    if (combo.modifiers.contains(KeyModifier::cmd)) mask |= cmdKey;
    return Shortcut(found->second, mask);
}

// Event flags and the mask use different bits for the same modifiers, so each is translated by
// hand: 0x20000 | 0x100000 becomes 0x200 | 0x100, which is 0x300. The key code is not looked up,
// so one without a name is kept.
Shortcut Shortcut::fromEvent(std::uint16_t keyCode, std::uint64_t eventFlags) {
    std::uint32_t mask = 0;
    if (eventFlags & 0x40000) mask |= controlKey;
    if (eventFlags & 0x80000) mask |= optionKey;
    if (eventFlags & 0x20000) mask |= shiftKey;
    if (eventFlags & 0x100000) mask |= cmdKey;
    return Shortcut(keyCode, mask);
}

bool Shortcut::isFunctionKey() const { return functionKeyCodes().contains(keyCode); }

// Undoes fromCombo but does not repeat its rule on bare keys: code 49 with mask 0 gives "space"
// here, a combo that fromCombo would refuse.
std::optional<ToviCore::KeyCombo> Shortcut::keyCombo() const {
    const auto& names = keyNames();
    auto found = names.find(keyCode);
    if (found == names.end()) return std::nullopt;
    ToviCore::KeyCombo combo;
    if (hasControl()) combo.modifiers.insert(KeyModifier::control);
    if (hasOption()) combo.modifiers.insert(KeyModifier::option);
    if (hasShift()) combo.modifiers.insert(KeyModifier::shift);
    if (hasCommand()) combo.modifiers.insert(KeyModifier::cmd);
    combo.key = found->second;
    return combo;
}

std::string Shortcut::keyDisplayName(std::uint32_t keyCode) {
    const auto& overrides = displayOverrides();
    if (auto found = overrides.find(keyCode); found != overrides.end()) return found->second;
    const auto& names = keyNames();
    auto named = names.find(keyCode);
    // An unnamed code still gets a text, such as "Key 10", but parse does not read that form back.
    if (named == names.end()) return "Key " + std::to_string(keyCode);
    const std::string& name = named->second;
    // True for "f" followed by digits alone, such as "f12". The letter "f" itself is left to the
    // test for a single cluster.
    const bool functionName =
        name.size() > 1 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos;
    if (Text::clusterCount(name) == 1 || functionName) return Text::uppercased(name);
    const auto first = Text::prefix(name, 1);
    return Text::uppercased(first) + name.substr(first.size());
}

std::string Shortcut::display() const {
    ShortcutText::Modifiers shown;
    if (hasControl()) shown.insert(ShortcutText::Modifier::control);
    if (hasOption()) shown.insert(ShortcutText::Modifier::option);
    if (hasShift()) shown.insert(ShortcutText::Modifier::shift);
    if (hasCommand()) shown.insert(ShortcutText::Modifier::command);
    return shown.glyphs() + keyDisplayName(keyCode);
}

// The order of these checks is the spoken order: code 21 with mask 0x300 gives "Shift Command 4".
std::string Shortcut::words() const {
    std::vector<std::string> parts;
    if (hasControl()) parts.emplace_back("Control");
    if (hasOption()) parts.emplace_back("Option");
    if (hasShift()) parts.emplace_back("Shift");
    if (hasCommand()) parts.emplace_back("Command");
    const auto& spoken = spokenOverrides();
    auto found = spoken.find(keyCode);
    // The spoken table goes first because keyDisplayName would give a glyph such as "↩" where
    // "Return" is wanted.
    parts.push_back(found != spoken.end() ? found->second : keyDisplayName(keyCode));
    return Text::joined(parts, " ");
}

ToviPlatform::Json Shortcut::toJson() const {
    return ToviPlatform::Json{{"keyCode", keyCode}, {"modifiers", modifiers}};
}

Shortcut Shortcut::fromJson(const ToviPlatform::Json& json) {
    ToviPlatform::JsonCoding::requireObject(json, "Shortcut");
    // Fields are set one by one because the two-argument constructor would mask them. A stored
    // 65535 therefore stays 65535 and does not equal the masked 0x1B00.
    Shortcut out;
    out.keyCode = decodeField(json, "keyCode");
    out.modifiers = decodeField(json, "modifiers");
    return out;
}

}  // namespace ToviControl

// Hashes the same two fields that operator== compares. A field left out of the comparison must
// stay out of the hash too, or equal values could land in different buckets.
std::size_t std::hash<ToviControl::Shortcut>::operator()(const ToviControl::Shortcut& shortcut) const noexcept {
    std::size_t seed = std::hash<std::uint32_t>{}(shortcut.keyCode);
    ToviCore::hashCombine(seed, std::hash<std::uint32_t>{}(shortcut.modifiers));
    return seed;
}
