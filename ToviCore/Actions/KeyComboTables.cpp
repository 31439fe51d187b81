/*
 * Holds the words that the key parsers accept. KeyCombo::parse looks up the parts before the last
 * as modifiers, then passes the last through the key aliases and checks it against the named keys.
 * Each table is a function-local static, built on the first call and kept for the rest of the
 * program, so the returned references stay valid.
 */
#include <map>
#include <set>
#include <string>

#include "ToviCore/Actions/KeyCombo.h"

namespace ToviCore {

// Entries must be lower case, since lookups are made with lower-cased text and match exactly.
// HeldKeys::parse asks this table first, so a word added here can no longer be a held key there.
const std::map<std::string, KeyModifier>& KeyCombo::modifierAliases() {
    static const std::map<std::string, KeyModifier> table{
        {"cmd", KeyModifier::cmd},        {"command", KeyModifier::cmd},     {"meta", KeyModifier::cmd},
        {"super", KeyModifier::cmd},      {"win", KeyModifier::cmd},         {"\u2318", KeyModifier::cmd},
        {"ctrl", KeyModifier::control},   {"control", KeyModifier::control}, {"ctl", KeyModifier::control},
        {"\u2303", KeyModifier::control}, {"alt", KeyModifier::option},      {"option", KeyModifier::option},
        {"opt", KeyModifier::option},     {"\u2325", KeyModifier::option},   {"shift", KeyModifier::shift},
        {"\u21e7", KeyModifier::shift},   {"fn", KeyModifier::fn},           {"function", KeyModifier::fn},
        {"globe", KeyModifier::fn},
    };
    return table;
}

// The lookup is done once and not repeated, so each value must be a named key or a single
// character and not another alias. "backspace" gives "delete" while "del" gives "forwarddelete".
// "plus" and "minus" name the separators without writing them: "ctrl-minus" is control with "-".
const std::map<std::string, std::string>& KeyCombo::keyAliases() {
    static const std::map<std::string, std::string> table{
        {"enter", "return"},
        {"ret", "return"},
        {"\u21a9", "return"},
        {"\u23ce", "return"},
        {"esc", "escape"},
        {"\u238b", "escape"},
        {"spacebar", "space"},
        {"\u2423", "space"},
        {"backspace", "delete"},
        {"bksp", "delete"},
        {"\u232b", "delete"},
        {"del", "forwarddelete"},
        {"forward_delete", "forwarddelete"},
        {"forward-delete", "forwarddelete"},
        {"\u2326", "forwarddelete"},
        {"arrowup", "up"},
        {"uparrow", "up"},
        {"up_arrow", "up"},
        {"\u2191", "up"},
        {"arrowdown", "down"},
        {"downarrow", "down"},
        {"down_arrow", "down"},
        {"\u2193", "down"},
        {"arrowleft", "left"},
        {"leftarrow", "left"},
        {"left_arrow", "left"},
        {"\u2190", "left"},
        {"arrowright", "right"},
        {"rightarrow", "right"},
        {"right_arrow", "right"},
        {"\u2192", "right"},
        {"page_up", "pageup"},
        {"pgup", "pageup"},
        {"page_down", "pagedown"},
        {"pgdn", "pagedown"},
        {"pgdown", "pagedown"},
        {"\u21e5", "tab"},
        {"plus", "+"},
        {"minus", "-"},
        {"equals", "="},
        {"equal", "="},
        {"comma", ","},
        {"period", "."},
        {"dot", "."},
        {"slash", "/"},
        {"backslash", "\\"},
        {"semicolon", ";"},
        {"quote", "'"},
        {"backtick", "`"},
        {"grave", "`"},
        {"leftbracket", "["},
        {"rightbracket", "]"},
    };
    return table;
}

// Keys longer than one character are accepted only if they are listed here. "space" needs its name
// because a blank part is trimmed away before it could become a key.
const std::set<std::string>& KeyCombo::namedKeys() {
    static const std::set<std::string> keys = [] {
        std::set<std::string> out{"return", "escape", "tab",   "space", "delete", "forwarddelete", "up",
                                  "down",   "left",   "right", "home",  "end",    "pageup",        "pagedown"};
        // Adds "f1" to "f20"; "f21" is therefore refused, while plain "f" passes as a single
        // character.
        for (int n = 1; n <= 20; ++n) out.insert("f" + std::to_string(n));
        return out;
    }();
    return keys;
}

}  // namespace ToviCore
