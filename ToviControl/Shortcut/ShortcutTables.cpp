/*
 * Holds the tables that link key names, virtual key codes and the texts shown or spoken for a key.
 * keyCodes is a written list plus the function keys, keyNames is its inverse, and functionKeyOrder
 * feeds both the names f1 to f20 and the set of keys that may stand without a modifier. Each table
 * is a function-local static, built on its first call and then shared by reference, so one table
 * can use another without depending on the start-up order of source files.
 */
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToviControl/Shortcut/Shortcut.h"

namespace ToviControl {

namespace {

// Position carries the meaning: entry i is the code of F(i + 1), so 122 is F1, 105 is F13 and 90
// is F20. The codes do not rise in order, and sorting them would rename the keys.
const std::vector<std::uint32_t>& functionKeyOrder() {
    static const std::vector<std::uint32_t> codes{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                  103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    return codes;
}

}  // namespace

const std::map<std::string, std::uint32_t>& Shortcut::keyCodes() {
    static const std::map<std::string, std::uint32_t> table = [] {
        std::map<std::string, std::uint32_t> out{
            {"a", 0},
            {"s", 1},
            {"d", 2},
            {"f", 3},
            {"h", 4},
            {"g", 5},
            {"z", 6},
            {"x", 7},
            {"c", 8},
            {"v", 9},
            {"b", 11},
            {"q", 12},
            {"w", 13},
            {"e", 14},
            {"r", 15},
            {"y", 16},
            {"t", 17},
            {"1", 18},
            {"2", 19},
            {"3", 20},
            {"4", 21},
            {"6", 22},
            {"5", 23},
            {"=", 24},
            {"9", 25},
            {"7", 26},
            {"-", 27},
            {"8", 28},
            {"0", 29},
            {"]", 30},
            {"o", 31},
            {"u", 32},
            {"[", 33},
            {"i", 34},
            {"p", 35},
            {"l", 37},
            {"j", 38},
            {"'", 39},
            {"k", 40},
            {";", 41},
            {"\\", 42},
            {",", 43},
            {"/", 44},
            {"n", 45},
            {"m", 46},
            {".", 47},
            {"`", 50},
            {"return", 36},
            {"tab", 48},
            {"space", 49},
            {"delete", 51},
            {"escape", 53},
            {"forwarddelete", 117},
            {"home", 115},
            {"end", 119},
            {"pageup", 116},
            {"pagedown", 121},
            {"left", 123},
            {"right", 124},
            {"down", 125},
            {"up", 126},
        };
        const auto& codes = functionKeyOrder();
        // The index starts at 0 and the names at 1: i = 4 adds "f5" with code 96.
        for (std::size_t i = 0; i < codes.size(); ++i) out.emplace("f" + std::to_string(i + 1), codes[i]);
        return out;
    }();
    return table;
}

const std::map<std::uint32_t, std::string>& Shortcut::keyNames() {
    static const std::map<std::uint32_t, std::string> table = [] {
        std::map<std::uint32_t, std::string> out;
        // emplace keeps the first name it meets for a code, so a second name for the same code
        // would be lost without notice. The codes in keyCodes must stay unique for this to be a
        // true inverse.
        for (const auto& [name, code] : keyCodes()) out.emplace(code, name);
        return out;
    }();
    return table;
}

const std::set<std::uint32_t>& Shortcut::functionKeyCodes() {
    // The two iterators come from separate calls and match only because functionKeyOrder returns a
    // reference to one static vector.
    static const std::set<std::uint32_t> codes(functionKeyOrder().begin(), functionKeyOrder().end());
    return codes;
}

const std::map<std::uint32_t, std::string>& Shortcut::displayOverrides() {
    // What is shown here has to be readable again by Shortcut::parse; renameKeyGlyph covers five
    // of these glyphs, and a new one may need an entry there.
    static const std::map<std::uint32_t, std::string> table{
        {49, "Space"},   {36, "\u21a9"},  {48, "\u21e5"},  {51, "\u232b"},  {53, "\u238b"},
        {117, "\u2326"}, {115, "\u2196"}, {119, "\u2198"}, {116, "\u21de"}, {121, "\u21df"},
        {123, "\u2190"}, {124, "\u2192"}, {125, "\u2193"}, {126, "\u2191"},
    };
    return table;
}

const std::map<std::uint32_t, std::string>& Shortcut::spokenOverrides() {
    // Covers the same 14 codes as displayOverrides. A code added only there would be spoken as its
    // glyph.
    static const std::map<std::uint32_t, std::string> table{
        {49, "Space"},           {36, "Return"},       {48, "Tab"},         {51, "Delete"},    {53, "Escape"},
        {117, "Forward Delete"}, {115, "Home"},        {119, "End"},        {116, "Page Up"},  {121, "Page Down"},
        {123, "Left Arrow"},     {124, "Right Arrow"}, {125, "Down Arrow"}, {126, "Up Arrow"},
    };
    return table;
}

}  // namespace ToviControl
