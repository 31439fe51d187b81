/*
 * Works out the events for a key combination without posting them. plan asks refusal first, then
 * finds the key among the named keys or through the resolver, and adds the modifiers the layout
 * needs to those asked for. flags borrows the combo parser to turn modifier names into bits. No
 * state is kept between calls.
 */
#include "ToviAct/Text/KeyPlanner.h"

#include <set>

namespace ToviAct::KeyPlanner {

namespace {

using ToviCore::KeyModifier;

}  // namespace

Resolver namedOnly() {
    return [](std::string_view) -> std::optional<KeyStroke> { return std::nullopt; };
}

std::optional<std::string> refusal(const ToviCore::KeyCombo& combo) {
    if (combo.key != "q") return std::nullopt;
    auto mods = combo.modifiers;
    // Dropped so that adding fn does not slip past the comparisons below. These match whole sets,
    // so plain cmd+q is let through.
    mods.erase(KeyModifier::fn);
    using M = std::set<KeyModifier>;
    if (mods == M{KeyModifier::cmd, KeyModifier::shift} ||
        mods == M{KeyModifier::cmd, KeyModifier::shift, KeyModifier::option})
        return "cmd+shift+q logs the person out; it is never sent. Quit an app with the app tool instead.";
    if (mods == M{KeyModifier::control, KeyModifier::cmd})
        return "control+cmd+q locks the Mac; use system lock_screen if that is what the person asked for.";
    return std::nullopt;
}

std::vector<KeyEventSpec> plan(const ToviCore::KeyCombo& combo, bool allowRefused, const Resolver& resolve) {
    if (!allowRefused)
        if (auto sentence = refusal(combo)) throw KeyPlanError(KeyPlanError::Kind::refused, std::move(*sentence));
    KeyStroke stroke;
    const auto& namedKeys = KeyCodes::named();
    if (auto found = namedKeys.find(combo.key); found != namedKeys.end()) {
        stroke.code = found->second;
    } else {
        auto resolved = resolve ? resolve(combo.key) : std::nullopt;
        if (!resolved) throw KeyPlanError(KeyPlanError::Kind::unknownKey, combo.key);
        stroke = *resolved;
    }
    auto held = combo.modifiers;
    // A set merge, so shift asked for and also needed by the layout is pressed once.
    held.merge(KeyCodes::modifiers(stroke.flags));
    const auto keyFlags = KeyCodes::intrinsicFlags(combo.key);

    std::vector<KeyEventSpec> out;
    out.reserve(2 + 2 * held.size());
    // With cmd and shift held there are 6 events: the bits grow over two presses, stay full for
    // the key's down and up, then shrink to 0.
    std::uint64_t running = 0;
    for (auto modifier : held) {
        running |= KeyCodes::flag(modifier);
        out.push_back({.code = KeyCodes::code(modifier), .down = true, .flags = running});
    }
    out.push_back({.code = stroke.code, .down = true, .flags = running | keyFlags});
    out.push_back({.code = stroke.code, .down = false, .flags = running | keyFlags});
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        // Cleared before the event is added, so a release carries only what is still held.
        running &= ~KeyCodes::flag(*it);
        out.push_back({.code = KeyCodes::code(*it), .down = false, .flags = running});
    }
    return out;
}

std::optional<std::uint64_t> flags(const std::vector<std::string>& modifierNames) {
    if (modifierNames.empty()) return 0;
    std::string text;
    for (const auto& name : modifierNames) text += name + "+";
    // The parser needs a key, so "a" stands in: cmd and shift become "cmd+shift+a". A name that
    // changes the key or breaks the parse is no modifier.
    text += "a";
    auto combo = ToviCore::KeyCombo::parse(text);
    if (!combo || combo->key != "a") return std::nullopt;
    std::uint64_t out = 0;
    for (auto modifier : combo->modifiers) out |= KeyCodes::flag(modifier);
    return out;
}

}  // namespace ToviAct::KeyPlanner
