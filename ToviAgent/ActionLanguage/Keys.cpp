// Checks of typing, key presses, holds and set_value.
#include "ToviAgent/ActionLanguage/Checks.h"
#include "ToviCore/Actions/KeyCombo.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::HeldKeys;
using ToviCore::KeyCombo;
using ToviCore::KeyModifier;
using ToviCore::MouseButton;

std::vector<ParseResult> checkType(const Check& c) {
    Names textKeys{"text", "content", "value", "string", "input", "chars", "characters", "words"};
    // When the verb word itself came under "type", that value is the verb and must not be typed.
    // In {"do":"type","type":"hello"} it did not, so "hello" is the text.
    if (!c.verbKeyIs("type")) textKeys.push_back("type");
    // text() rather than string(), so leading and trailing spaces are kept.
    auto text = c.fields.text(textKeys);
    if (!text) {
        return c.fail(
            "needs \"text\". Use {\"do\":\"type\",\"text\":\"hello\"}; add \"id\" to focus a field first and "
            "\"submit\":true to press Return after.");
    }
    // No target is fine and leaves field empty, but a bad one fails the action, so text meant for
    // a certain field isn't typed elsewhere.
    auto into = target(c.fields, c.skip());
    if (auto m = into.badMessage()) return c.fail(*m);
    std::optional<ToviCore::Target> field;
    if (auto t = into.target()) field = *t;
    const bool replace =
        c.fields.boolean({"replace", "clear", "clear_first", "overwrite", "select_all"}).value_or(false);
    const bool submit =
        c.fields.boolean({"submit", "enter", "press_enter", "return", "press_return", "send"}).value_or(false);
    return c.ok(Action::Type{*text, field, replace, submit});
}

// Yields one action per combination read, so a single object can grow into several. Keys fixed by
// the verb come before any key field, and a press verb with no keys but a target becomes a left
// click.
std::vector<ParseResult> checkKey(const Check& c) {
    Names keyKeys{"keys",      "key",        "combo", "keycombo", "shortcut", "hotkey",
                  "keystroke", "keystrokes", "text",  "value",    "sequence"};
    if (!c.verbKeyIs("name")) keyKeys.push_back("name");
    // Text that parses as a key combination is not typed here; it falls through, and "text" is
    // among the key names below.
    if (c.verb.submitsText) {
        auto text = c.fields.text({"text", "content"});
        if (text && !text->empty() && !KeyCombo::parse(*text))
            return c.ok(Action::Type{*text, std::nullopt, false, true});
    }
    // Declared outside the branch because raw may point to it until combos has read it.
    Json implied;
    const Json* raw = nullptr;
    if (c.verb.keys) {
        implied = *c.verb.keys;
        raw = &implied;
    } else {
        raw = c.fields.first(keyKeys);
    }
    if (!raw && c.verb.canon == Canon::press) {
        auto where = target(c.fields, c.skip());
        // A bad target is not reported as such; without keys, the message about "keys" follows.
        if (auto t = where.target()) return c.ok(Action::Click{*t, MouseButton::left, 1, {}});
    }
    if (!raw)
        return c.fail(
            "needs \"keys\", e.g. {\"do\":\"key\",\"keys\":\"cmd+l\"} or {\"do\":\"key\",\"keys\":\"return\"}.");
    std::int64_t times = c.fields.integer({"times", "repeat", "count", "presses", "repetitions"}).value_or(1);
    // Zero and negative counts become 1, while counts above 100 are refused rather than cut.
    if (times < 2) times = 1;
    if (times > 100) return c.fail("times must be at most 100; got " + std::to_string(times) + ".");
    auto read = combos(*raw);
    if (auto f = std::get_if<ParseIssue>(&read)) return c.fail(f->message);
    std::vector<ParseResult> out;
    // The count belongs to each combination: two combinations with times 3 give two actions, each
    // repeated three times, in the order read.
    for (const auto& combo : std::get<std::vector<std::string>>(read)) out.push_back(Action(Action::Key{combo, times}));
    return out;
}

namespace {

// Gives milliseconds. Names with a unit are tried first; the ones without are taken as seconds up
// to 30 and as milliseconds above, so "duration":2 gives 2000 and "duration":800 gives 800.
std::optional<double> holdDuration(const Fields& f) {
    if (auto ms = f.number({"ms", "milliseconds", "millis", "duration_ms"})) return *ms;
    if (auto s = f.number({"seconds", "secs", "sec"})) return *s * 1000;
    if (auto d = f.number({"duration", "for", "time"})) return *d <= 30 ? *d * 1000 : *d;
    return std::nullopt;
}

// A list entry names a modifier other than shift in one of its "+" parts.
bool namesOtherModifier(const std::string& entry) {
    const std::string text = expandGlyphs(entry);
    std::size_t start = 0;
    while (true) {
        // Walks the parts between plus signs: "shift+cmd" gives "shift", which is passed over,
        // then "cmd". The last part runs to the end of the text.
        const auto at = text.find('+', start);
        const auto part = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (auto m = KeyCombo::modifier(part); m && *m != KeyModifier::shift) return true;
        if (at == std::string::npos) return false;
        start = at + 1;
    }
}

}  // namespace

// Holds either keys or the mouse button at a target. Duration and button are checked first for
// both; after that any key field decides for keys, and a target beside it is not read.
std::vector<ParseResult> checkHold(const Check& c) {
    const std::string most = std::to_string(maxHoldMS);
    const std::string needsKeys =
        "needs \"keys\" to hold a key, or an element id or x,y to press and hold the mouse there, e.g. "
        "{\"do\":\"hold\",\"keys\":\"right\",\"ms\":800} or {\"do\":\"hold\",\"id\":5,\"ms\":800}.";
    auto duration = holdDuration(c.fields);
    if (!duration) {
        return c.fail("needs \"ms\", how long to hold (at most " + most +
                      "), e.g. {\"do\":\"hold\",\"keys\":\"right\","
                      "\"ms\":800} or {\"do\":\"hold\",\"id\":5,\"ms\":800}.");
    }
    const std::int64_t ms = clampInt(*duration);
    // Applied to the clamped integer, so zero, negative and huge durations all end in this
    // message.
    if (ms < 1 || ms > maxHoldMS)
        return c.fail("\"ms\" must be from 1 to " + most + "; got " + std::to_string(ms) + ".");
    if (auto button = c.fields.string({"button", "mouse_button", "btn"})) {
        const std::string b = Text::lowercased(*button);
        if (b != "left" && b != "primary") {
            return c.fail("hold presses the left button only; got \"" + *button +
                          "\". For a right click use click with \"button\":\"right\".");
        }
    }
    Names keyKeys{"keys", "key", "combo", "keycombo", "hotkey", "keystroke"};
    if (!c.verbKeyIs("name")) keyKeys.push_back("name");
    const Json* raw = c.fields.first(keyKeys);
    if (raw) {
        std::optional<std::string> heldText;
        std::vector<std::string> entries;
        if (raw->is_array()) {
            entries = entryTexts(*raw);
            std::string joined;
            // A list is first tried as one chord: ["shift","a"] is joined to "shift+a" and may be
            // held as a unit.
            for (std::size_t i = 0; i < entries.size(); ++i) joined += (i ? "+" : "") + entries[i];
            heldText = joined;
        } else {
            heldText = stringify(*raw);
        }
        std::optional<HeldKeys> held;
        if (heldText) held = HeldKeys::together(expandGlyphs(*heldText));
        auto read = combos(*raw);
        // Must run before held is used. It refuses lists such as ["cmd","c"], which joined
        // together could pass as one chord, while shift is allowed through.
        if (raw->is_array() && raw->size() >= 2) {
            for (const auto& entry : entries) {
                if (namesOtherModifier(entry)) {
                    return c.fail("holds one key or combination at a time, e.g. \"right\" or \"shift+a\"; got " +
                                  std::to_string(raw->size()) + ".");
                }
            }
        }
        auto* list = std::get_if<std::vector<std::string>>(&read);
        if (held) {
            // The spelling from combos is preferred when it read exactly one; otherwise, as when a
            // list was read as several, the joined chord's canonical form is used.
            const std::string combo = (list && list->size() == 1) ? list->front() : held->canonical();
            return c.ok(Action::HoldKey{combo, ms});
        }
        // Past this return, read holds the list, so list is not null below.
        if (auto f = std::get_if<ParseIssue>(&read)) return c.fail(f->message);
        if (list->size() != 1) {
            return c.fail("holds one key or combination at a time, e.g. \"right\" or \"shift+a\"; got " +
                          std::to_string(list->size()) + ".");
        }
        return c.ok(Action::HoldKey{list->front(), ms});
    }
    auto where = target(c.fields, c.skip());
    if (auto t = where.target()) return c.ok(Action::HoldPress{*t, ms});
    if (auto m = where.badMessage()) {
        // With just one of x and y present, the general message, which shows what a hold needs,
        // replaces the one about the missing half.
        if (c.fields.has("x") != c.fields.has("y")) return c.fail(needsKeys);
        return c.fail(*m);
    }
    return c.fail(needsKeys);
}

// Works on element ids only: a "target" holding a coordinate is passed over by elementID and ends
// in the message about the missing id.
std::vector<ParseResult> checkSetValue(const Check& c) {
    auto element = c.fields.elementID({"id", "element", "element_id", "elementid", "target", "field", "ref"});
    if (!element) {
        return c.fail(
            "needs the element \"id\" and a \"value\", e.g. {\"do\":\"set_value\",\"id\":12,\"value\":\"42\"}.");
    }
    // Here "to" names the new value, not a place. An empty string is accepted as a value; just a
    // missing one fails.
    auto value = c.fields.text({"value", "text", "to", "content", "new_value"});
    if (!value) {
        return c.fail("needs a \"value\", e.g. {\"do\":\"set_value\",\"id\":" + std::to_string(*element) +
                      ",\"value\":\"42\"}.");
    }
    return c.ok(Action::SetValue{*element, *value});
}

}  // namespace ToviAgent::ActionCodec
