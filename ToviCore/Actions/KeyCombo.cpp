/*
 * Reads key text in two ways. KeyCombo::parse takes modifiers followed by exactly one key, and
 * HeldKeys::parse takes up to three keys with modifiers in any position. HeldKeys reads each
 * non-modifier part through KeyCombo::parse, so both share the same aliases and key names. Bad
 * text comes back as none from the first and as a message from the second.
 */
#include "ToviCore/Actions/KeyCombo.h"

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviCore {

namespace {

namespace Text = ToviPlatform::Text;

using RawTable::Table;

// The words that canonical() and names() write. Each is also an entry in modifierAliases, which is
// what lets canonical text be parsed again.
constexpr Table<KeyModifier, 5> modifierWords{{
    {KeyModifier::control, "control"},
    {KeyModifier::option, "option"},
    {KeyModifier::shift, "shift"},
    {KeyModifier::cmd, "cmd"},
    {KeyModifier::fn, "fn"},
}};

// Split at every separator; a doubled separator at the end names the
// separator key itself ("cmd++" is cmd with "+").
std::vector<std::string> splitKeepingTrailing(std::string_view text, char separator) {
    // "cmd++" splits into "cmd", "" and "". The two empty parts are then replaced by one "+",
    // leaving "cmd" and "+".
    auto parts = Text::components(text, std::string(1, separator));
    const std::string doubled(2, separator);
    if (text.ends_with(doubled)) {
        parts.resize(parts.size() - 2);
        parts.emplace_back(1, separator);
    }
    return parts;
}

std::optional<KeyModifier> modifierAlias(const std::string& lowered) {
    const auto& aliases = KeyCombo::modifierAliases();
    auto found = aliases.find(lowered);
    if (found == aliases.end()) return std::nullopt;
    return found->second;
}

HeldKeysError notAKey(const std::string& part) {
    return HeldKeysError{"\u201c" + Text::prefix(part, 30) + "\u201d is not a key"};
}

}  // namespace

TOVI_RAW_CASES(KeyModifier, modifierWords)

std::optional<KeyCombo> KeyCombo::parse(std::string_view text) {
    const std::string trimmed = Text::trimmed(text, Text::CharSet::whitespacesAndNewlines);
    if (trimmed.empty()) return std::nullopt;
    // A lone "+" would otherwise split into two empty parts and be read as nothing.
    if (trimmed == "+" || trimmed == "-") return KeyCombo{{}, trimmed};

    std::vector<std::string> raw;
    // The first separator found in the order "+", "-", space is the only one used. In "cmd+-" the
    // split is at "+", so "-" survives as the key.
    if (trimmed.find('+') != std::string::npos) {
        raw = splitKeepingTrailing(trimmed, '+');
    } else if (Text::clusterCount(trimmed) > 1 && trimmed.find('-') != std::string::npos) {
        raw = splitKeepingTrailing(trimmed, '-');
    } else if (trimmed.find(' ') != std::string::npos) {
        raw = Text::components(trimmed, " ");
    } else {
        raw = {trimmed};
    }

    std::vector<std::string> parts;
    for (const auto& part : raw) {
        std::string clean = Text::trimmed(part, Text::CharSet::whitespaces);
        // Dropping empty parts allows loose spacing, as in "cmd + a". It also turns "cmd+" into
        // the single part "cmd", which fails below as a key.
        if (!clean.empty()) parts.push_back(Text::lowercased(clean));
    }
    if (parts.empty()) return std::nullopt;

    KeyCombo combo;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto modifier = modifierAlias(parts[i]);
        // A non-modifier before the last part rejects the whole text. HeldKeys::together relies on
        // this: "up+left" is no combination because "up" is not a modifier.
        if (!modifier) return std::nullopt;
        combo.modifiers.insert(*modifier);
    }
    std::string key = parts.back();
    const auto& aliases = keyAliases();
    // Aliases are resolved before the checks, so "esc" passes as the named key "escape" and "plus"
    // as the single character "+".
    if (auto found = aliases.find(key); found != aliases.end()) key = found->second;
    if (!namedKeys().contains(key)) {
        if (Text::clusterCount(key) != 1) return std::nullopt;
        // A control character or a line break is no key one could press
        // (and its canonical text would not read back).
        const char32_t first = Text::scalars(key).front();
        if (Text::isControl(first) || Text::isNewline(first)) return std::nullopt;
    }
    combo.key = std::move(key);
    return combo;
}

// Modifiers come out in enum order whatever order was written: "cmd+shift+4" gives "shift+cmd+4".
std::string KeyCombo::canonical() const {
    std::string out;
    for (auto modifier : modifiers) out += rawValue(modifier) + "+";
    return out + key;
}

std::optional<KeyModifier> KeyCombo::modifier(std::string_view named) {
    return modifierAlias(Text::lowercased(Text::trimmed(named, Text::CharSet::whitespaces)));
}

HeldKeysResult HeldKeys::parse(std::string_view text) {
    const std::string trimmed = Text::trimmed(text, Text::CharSet::whitespacesAndNewlines);
    if (trimmed.empty()) return HeldKeysError{"no keys given"};
    // Only "+" separates held keys, so "up-left" stays one part and is refused as not a key.
    return parse(splitKeepingTrailing(trimmed, '+'));
}

HeldKeysResult HeldKeys::parse(const std::vector<std::string>& parts) {
    HeldKeys held;
    for (const auto& raw : parts) {
        const std::string part = Text::trimmed(raw, Text::CharSet::whitespaces);
        if (part.empty()) continue;
        // Modifiers are tried first because KeyCombo::parse gives nothing for a lone "shift".
        if (auto modifier = modifierAlias(Text::lowercased(part))) {
            held.modifiers.insert(*modifier);
            continue;
        }
        auto combo = KeyCombo::parse(part);
        if (!combo || !combo->modifiers.empty()) return notAKey(part);
        bool seen = false;
        // Compares keys after aliasing, so "up+arrowup" holds one key. The limit below therefore
        // counts distinct keys.
        for (const auto& key : held.keys) seen = seen || key == combo->key;
        if (!seen) held.keys.push_back(combo->key);
    }
    if (held.keys.empty())
        return HeldKeysError{"name at least one key that is not a modifier, e.g. \"up\" or \"shift+up\""};
    if (held.keys.size() > maxKeys)
        return HeldKeysError{"at most " + std::to_string(maxKeys) + " keys can be held together besides modifiers"};
    return held;
}

// A text with one distinct key, such as "up+shift", gives none even though it is not a
// combination, and so does text that fails to parse.
std::optional<HeldKeys> HeldKeys::together(std::string_view text) {
    if (KeyCombo::parse(text)) return std::nullopt;
    auto result = parse(text);
    if (auto* held = std::get_if<HeldKeys>(&result); held && held->keys.size() >= 2) return *held;
    return std::nullopt;
}

std::vector<std::string> HeldKeys::names() const {
    std::vector<std::string> out;
    for (auto modifier : modifiers) out.push_back(rawValue(modifier));
    out.insert(out.end(), keys.begin(), keys.end());
    return out;
}

std::string HeldKeys::canonical() const {
    std::string out;
    for (const auto& name : names()) out += (out.empty() ? "" : "+") + name;
    return out;
}

// "shift+up+left" gives shift+up and shift+left, in the order the keys were written.
std::vector<KeyCombo> HeldKeys::combos() const {
    std::vector<KeyCombo> out;
    for (const auto& key : keys) out.push_back(KeyCombo{modifiers, key});
    return out;
}

}  // namespace ToviCore

std::size_t std::hash<ToviCore::KeyCombo>::operator()(const ToviCore::KeyCombo& combo) const noexcept {
    std::size_t mask = 0;
    // One bit per modifier by its enum position: shift is 4 and cmd is 8, so the two together give
    // 12.
    for (auto modifier : combo.modifiers) mask |= std::size_t{1} << static_cast<int>(modifier);
    std::size_t seed = std::hash<std::string>{}(combo.key);
    ToviCore::hashCombine(seed, mask);
    return seed;
}
