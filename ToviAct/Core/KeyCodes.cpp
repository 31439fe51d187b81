/*
 * Maps modifiers, named keys and US characters to virtual key codes and event flags. Modifiers
 * come from one switch that serves both code and flag. The two key tables are derived on first use
 * from the hot keys' table, split by the length of the name, and shifted characters are then built
 * from the plain ones.
 */
#include "ToviAct/Core/KeyCodes.h"

#include <array>
#include <charconv>
#include <utility>

#include "ToviControl/Shortcut/Shortcut.h"

namespace ToviAct::KeyCodes {

namespace {

using ToviCore::KeyModifier;

struct ModifierKey {
    std::uint16_t code;
    std::uint64_t flag;
};

ModifierKey modifierKey(KeyModifier modifier) {
    switch (modifier) {
        case KeyModifier::control:
            return {59, controlFlag};
        case KeyModifier::option:
            return {58, optionFlag};
        case KeyModifier::shift:
            return {56, shiftFlag};
        case KeyModifier::cmd:
            return {55, cmdFlag};
        case KeyModifier::fn:
            return {63, fnFlag};
    }
    // Reached only by a value outside the enumeration; flag 0 then matches no bits in modifiers.
    return {0, 0};
}

bool isFunctionKeyName(std::string_view key) {
    if (key.size() < 2 || key.front() != 'f') return false;
    int number = 0;
    const auto* end = key.data() + key.size();
    const auto [ptr, ec] = std::from_chars(key.data() + 1, end, number);
    // The digits must run to the end of the name: "f5" passes, "f5x" does not, and the letter "f"
    // alone was turned away by its length.
    return ec == std::errc{} && ptr == end;
}

}  // namespace

std::uint16_t code(KeyModifier modifier) { return modifierKey(modifier).code; }

std::uint64_t flag(KeyModifier modifier) { return modifierKey(modifier).flag; }

std::set<KeyModifier> modifiers(std::uint64_t flags) {
    std::set<KeyModifier> out;
    for (auto modifier : ToviCore::allCases<KeyModifier>())
        if (flags & flag(modifier)) out.insert(modifier);
    return out;
}

std::uint64_t intrinsicFlags(std::string_view key) {
    // This fn bit is the one the fn modifier uses, so flags alone cannot tell an arrow key from fn
    // being held.
    if (key == "left" || key == "right" || key == "up" || key == "down") return numericPadFlag | fnFlag;
    if (key == "home" || key == "end" || key == "pageup" || key == "pagedown" || key == "forwarddelete") return fnFlag;
    if (isFunctionKeyName(key)) return fnFlag;
    return 0;
}

// The hot keys' table holds the same codes: the named keys are its entries
// longer than one character, the US characters its single ones.
const std::map<std::string, std::uint16_t, std::less<>>& named() {
    // C++ runs this initialiser once even when threads arrive together, and the map lives until
    // the program ends, so callers may keep the reference.
    static const auto table = [] {
        std::map<std::string, std::uint16_t, std::less<>> out;
        for (const auto& [name, keyCode] : ToviControl::Shortcut::keyCodes())
            if (name.size() > 1) out.emplace(name, static_cast<std::uint16_t>(keyCode));
        return out;
    }();
    return table;
}

const std::map<std::string, KeyStroke, std::less<>>& usLayout() {
    static const auto table = [] {
        std::map<std::string, KeyStroke, std::less<>> out;
        const auto& codes = ToviControl::Shortcut::keyCodes();
        for (const auto& [name, keyCode] : codes)
            if (name.size() == 1) out.emplace(name, KeyStroke{.code = static_cast<std::uint16_t>(keyCode)});
        // Shifted character, then the character of the same key.
        static constexpr std::array<std::pair<char, char>, 21> shifted{{
            {'!', '1'},  {'@', '2'}, {'#', '3'},  {'$', '4'}, {'^', '6'}, {'%', '5'}, {'(', '9'},
            {'&', '7'},  {'*', '8'}, {')', '0'},  {'+', '='}, {'_', '-'}, {'}', ']'}, {'{', '['},
            {'"', '\''}, {':', ';'}, {'|', '\\'}, {'<', ','}, {'?', '/'}, {'>', '.'}, {'~', '`'},
        }};
        // The plain characters must be in the map first, because each shifted one borrows its code
        // from there: "!" takes the code of "1" plus shiftFlag. A base character missing from the
        // hot keys' table makes at() throw. The array's size must equal the number of pairs, since
        // a spare slot would look up a null character.
        for (const auto& [upper, lower] : shifted)
            out.emplace(std::string(1, upper),
                        KeyStroke{.code = out.at(std::string(1, lower)).code, .flags = shiftFlag});
        return out;
    }();
    return table;
}

}  // namespace ToviAct::KeyCodes
