#pragma once
// Key combinations written as text ("cmd+shift+4", "Ctrl-A", "⌘ space") read
// into one canonical value, and keys held down together.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviCore/Support/RawValue.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviCore {

// Declaration order is the canonical order; modifiers compare by it.
enum class KeyModifier { control, option, shift, cmd, fn };

[[nodiscard]] std::string rawValue(KeyModifier value);
template <>
std::optional<KeyModifier> fromRaw<KeyModifier>(std::string_view text);
template <>
const std::vector<KeyModifier>& allCases<KeyModifier>();

struct KeyCombo {
    std::set<KeyModifier> modifiers;
    // A named key or one character; lower-case as parse produces it.
    std::string key;

    bool operator==(const KeyCombo&) const = default;

    // One combination, or nothing when the text is not one.
    [[nodiscard]] static std::optional<KeyCombo> parse(std::string_view text);
    // Modifier raw values in declaration order, then the key, joined with "+".
    [[nodiscard]] std::string canonical() const;
    // The modifier one word names (trimmed of spaces and tabs, lower-cased).
    [[nodiscard]] static std::optional<KeyModifier> modifier(std::string_view named);

    // Lower-case alias text to modifier.
    static const std::map<std::string, KeyModifier>& modifierAliases();
    // "return", "escape", …, "f1" … "f20".
    static const std::set<std::string>& namedKeys();

private:
    static const std::map<std::string, std::string>& keyAliases();
};

struct HeldKeysError {
    std::string message;  // a sentence fragment for the model

    bool operator==(const HeldKeysError&) const = default;
};

struct HeldKeys;
// Either the keys or the error.
using HeldKeysResult = std::variant<HeldKeys, HeldKeysError>;

struct HeldKeys {
    static constexpr std::size_t maxKeys = 3;

    std::set<KeyModifier> modifiers;
    // Non-modifier keys in the order written, without repeats.
    std::vector<std::string> keys;

    bool operator==(const HeldKeys&) const = default;

    static HeldKeysResult parse(std::string_view text);
    static HeldKeysResult parse(const std::vector<std::string>& parts);
    // Present for a text naming two or more keys held together that is not
    // a single combination ("up+left", not "shift+up").
    [[nodiscard]] static std::optional<HeldKeys> together(std::string_view text);

    // Modifier raw values in declaration order, then the keys.
    [[nodiscard]] std::vector<std::string> names() const;
    std::string canonical() const;
    // One combo per key, each with the whole modifier set.
    [[nodiscard]] std::vector<KeyCombo> combos() const;
};

}  // namespace ToviCore

template <>
struct std::hash<ToviCore::KeyCombo> {
    std::size_t operator()(const ToviCore::KeyCombo& combo) const noexcept;
};
