/*
 * Turns loosely written JSON values into canonical key combinations, modifier names, capture
 * areas, window numbers and menu paths. Most readers reduce a value to text with stringify or
 * entryTexts and then match that text against a table or a parser. A Checked result carries either
 * the value or a ParseIssue whose message tells the writer what to send instead, while the window
 * readers report failure through empty optionals. Key reading is layered: combos handles lists,
 * combosOfText handles one text, and oneCombo tries a single combination. The order of attempts
 * matters throughout, because the first reading that fits is returned.
 */
#include "ToviAgent/ActionLanguage/Readers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "ToviCore/Actions/KeyCombo.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::CaptureArea;
using ToviCore::KeyCombo;
using ToviCore::KeyModifier;

namespace {

ParseIssue issue(std::string message) { return ParseIssue{1, std::move(message), std::nullopt}; }

std::string writeCombo(KeyCombo combo) {
    // The fn modifier is dropped from return, so that fn+return and return give the same canonical
    // text.
    if (combo.key == "return") combo.modifiers.erase(KeyModifier::fn);
    return combo.canonical();
}

std::optional<std::string> oneCombo(std::string_view text) {
    // Modifier glyphs are spelled out before parsing, so "⌘l" reaches the parser as "cmd+l".
    if (auto c = KeyCombo::parse(expandGlyphs(text))) return writeCombo(*c);
    return std::nullopt;
}

// Pieces are trimmed and empty ones dropped, so "a,,b" at "," gives two pieces and a blank text
// gives none. The separator must not be empty, or the search would never move forward.
std::vector<std::string> splitAt(std::string_view text, std::string_view sep) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(sep, start);
        const auto piece =
            Text::trimmed(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start),
                          Text::CharSet::whitespaces);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        start = at + sep.size();
    }
    return pieces;
}

// Only chooses the wording of a failure. A space means text even beside a plus; otherwise a plus
// means a failed combination, and at least two characters, each led by a letter, number or
// punctuation, mean text. "hello" counts as text, "cmd+foo" and "x" do not.
bool looksLikeText(const std::string& t) {
    if (t.find(' ') != std::string::npos) return true;
    if (t.find('+') != std::string::npos) return false;
    const auto clusters = Text::clusters(t);
    if (clusters.size() < 2) return false;
    for (const auto& c : clusters) {
        const auto scalars = Text::scalars(c);
        if (scalars.empty()) return false;
        const char32_t s = scalars.front();
        if (!Text::isLetter(s) && !Text::isNumber(s) && !Text::isPunctuation(s)) return false;
    }
    return true;
}

std::string escapedForJSON(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out;
}

Checked<std::vector<std::string>> combosOfText(const std::string& text) {
    const std::string t = Text::trimmed(text);
    // A lone space or line break names a key, so it is compared in its untrimmed form, before
    // trimming can make it vanish.
    if (t.empty() && text == " ") return std::vector<std::string>{"space"};
    if (text == "\n" || text == "\r") return std::vector<std::string>{"return"};
    // The whole text gets its chance before any splitting, so a combination whose key is itself a
    // separator, such as a comma, is not cut apart first.
    if (auto one = oneCombo(t)) return std::vector<std::string>{*one};
    // A separator counts only if every piece it yields is a combination; otherwise the next one is
    // tried. " then " has to come before the plain space, which would leave "then" as a piece of
    // its own. "cmd+a then cmd+c" gives cmd+a and cmd+c.
    for (std::string_view sep : {",", ";", " then ", " "}) {
        if (t.find(sep) == std::string::npos) continue;
        const auto pieces = splitAt(t, sep);
        if (pieces.size() < 2) continue;
        std::vector<std::string> out;
        for (const auto& piece : pieces) {
            if (piece.find(' ') != std::string::npos) break;
            auto c = oneCombo(piece);
            if (!c) break;
            out.push_back(*c);
        }
        // The loop above breaks at the first bad piece, so equal sizes mean that all of them
        // parsed.
        if (out.size() == pieces.size()) return out;
    }
    const std::string s = Text::prefix(t, 60);
    if (looksLikeText(t)) {
        return issue("\"" + s +
                     "\" is not a key combo; it looks like text. To enter text use {\"do\":\"type\",\"text\":\"" +
                     escapedForJSON(s) + "\"}. " + keysHelp());
    }
    return issue("\"" + s + "\" is not a key combo. " + keysHelp());
}

}  // namespace

const std::string& keysHelp() {
    static const std::string help =
        "Keys are modifiers (cmd, shift, option, control) joined with + to one key: a single character, or return "
        "(the Return/Enter key), escape, tab, space, delete, forwarddelete, up, down, left, right, home, end, pageup, "
        "pagedown, f1-f20. E.g. \"cmd+l\", \"return\", \"shift+tab\".";
    return help;
}

std::vector<std::string> entryTexts(const Json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const auto& entry : list) {
        if (auto s = stringify(entry)) out.push_back(*s);
    }
    return out;
}

// Returns the combinations in the order they are to be pressed as written. For a list, the first
// entry that cannot be read fails the whole value, and nothing read before it is returned.
Checked<std::vector<std::string>> combos(const Json& value) {
    if (value.is_array()) {
        const auto texts = entryTexts(value);
        if (texts.empty()) return issue("\"keys\" is empty; use e.g. \"cmd+l\".");
        // A short list may be one combination written key by key: ["cmd","shift","t"] is tried as
        // "cmd+shift+t". Only if that does not parse is each entry read by itself, and one entry
        // may add several combinations.
        if (texts.size() <= 5) {
            std::string joined;
            for (std::size_t i = 0; i < texts.size(); ++i) joined += (i ? "+" : "") + texts[i];
            if (auto one = oneCombo(joined)) return std::vector<std::string>{*one};
        }
        std::vector<std::string> all;
        for (const auto& text : texts) {
            auto part = combosOfText(text);
            if (auto failure = std::get_if<ParseIssue>(&part)) return *failure;
            for (auto& c : std::get<std::vector<std::string>>(part)) all.push_back(std::move(c));
        }
        return all;
    }
    auto text = stringify(value);
    if (!text) return issue("\"keys\" must be text like \"cmd+l\".");
    return combosOfText(*text);
}

const std::map<std::string, std::string>& modifierNames() {
    static const std::map<std::string, std::string> table{
        {"cmd", "cmd"},    {"command", "cmd"}, {"meta", "cmd"},     {"super", "cmd"},       {"⌘", "cmd"},
        {"win", "cmd"},    {"shift", "shift"}, {"⇧", "shift"},      {"alt", "option"},      {"option", "option"},
        {"opt", "option"}, {"⌥", "option"},    {"ctrl", "control"}, {"control", "control"}, {"ctl", "control"},
        {"⌃", "control"},  {"fn", "fn"},       {"function", "fn"},
    };
    return table;
}

// Maps aliases through modifierNames, so "ctrl" and "control" together give a single "control". An
// unknown word fails the value, while a value that is neither a list nor a string gives an empty
// list.
Checked<std::vector<std::string>> modifiers(const Json* value) {
    std::vector<std::string> names;
    if (!value) return names;
    std::vector<std::string> pieces;
    if (value->is_array()) {
        pieces = entryTexts(*value);
    } else if (value->is_string()) {
        const std::string& s = value->get_ref<const std::string&>();
        std::size_t start = 0;
        // The index runs one past the end so that the last piece is closed like the others.
        // Comparing bytes cannot split a glyph, since the separators are ASCII and never occur
        // inside a longer UTF-8 sequence.
        for (std::size_t i = 0; i <= s.size(); ++i) {
            if (i == s.size() || s[i] == '+' || s[i] == ',' || s[i] == ' ' || s[i] == '-') {
                if (i > start) pieces.push_back(s.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    for (const auto& piece : pieces) {
        const std::string word = Text::lowercased(Text::trimmed(piece, Text::CharSet::whitespaces));
        if (word.empty()) continue;
        auto it = modifierNames().find(word);
        if (it == modifierNames().end()) {
            return issue("unknown modifier \"" + piece + "\"; use cmd, shift, option, control or fn.");
        }
        if (std::find(names.begin(), names.end(), it->second) == names.end()) names.push_back(it->second);
    }
    return names;
}

// Tries a named area, then a rectangle, then an element, and falls back to the window when none of
// them is written. Shapes that resemble an area but are ambiguous, such as a bare point, are
// refused instead of reaching that fallback.
Checked<CaptureArea> captureArea(const Fields& fields, std::optional<std::string_view> skip) {
    for (auto key : {"area", "of", "what", "scope", "region"}) {
        auto v = fields.get(key);
        if (!v) continue;
        auto s = stringify(*v);
        if (!s) continue;
        const std::string trimmed = Text::trimmed(*s);
        if (trimmed.empty()) continue;
        // Case, spaces and hyphens are removed before matching, so "Full Screen" compares as
        // "fullscreen".
        const std::string word = normVerb(trimmed);
        for (auto w : {"screen", "display", "fullscreen", "wholescreen", "all"}) {
            if (word == w) return CaptureArea::screen();
        }
        for (auto w : {"window", "frontwindow", "app"}) {
            if (word == w) return CaptureArea::window();
        }
        // The first key with usable text decides; an unknown word is no failure here, and the
        // later forms are still tried.
        break;
    }
    const bool corner = fields.has("x") || fields.has("y") || fields.has("w") || fields.has("h");
    const bool size = fields.has("width") || fields.has("height") || fields.has("w") || fields.has("h");
    // A lone w or h sets both flags, so the short names are refused even without x or y, as is x
    // or y together with width or height.
    if (corner && size) {
        return issue("a rectangle is left, top, width and height (its top left corner and its size), not x,y,w,h.");
    }
    const auto width = fields.number({"width"});
    const auto height = width ? fields.number({"height"}) : std::nullopt;
    if (width && height) {
        const auto left = fields.number({"left"});
        const auto top = fields.number({"top"});
        if (!left || !top) {
            return issue("a rectangle needs left, top (its top left corner in screenshot pixels), width and height.");
        }
        const double lim = maxCoordinate;
        // Left and top may be negative within the limit, but width and height must be at least 1.
        if (std::fabs(*left) <= lim && std::fabs(*top) <= lim && std::fabs(*width) <= lim &&
            std::fabs(*height) <= lim && *width >= 1 && *height >= 1) {
            return CaptureArea::rect(ToviCore::Rect{*left, *top, *width, *height});
        }
        return issue("left, top, width, height (" + fmt(*left) + "," + fmt(*top) + "," + fmt(*width) + "," +
                     fmt(*height) + ") is not a rectangle on the screen; width and height must be positive.");
    }
    for (std::string_view key : {"id", "element", "element_id", "target", "ref"}) {
        // The key named by skip is passed over, so its value is not taken for an element.
        if (skip && *skip == key) continue;
        auto v = fields.get(key);
        if (!v) continue;
        auto parsed = targetValue(*v);
        if (parsed.isNone()) continue;
        // A malformed target stops the search; only a value that holds no target lets the next key
        // be tried.
        if (auto bad = parsed.badMessage()) return issue(*bad);
        const auto* t = parsed.target();
        if (auto id = t->elementID()) return CaptureArea::element(*id);
        if (t->isPoint()) {
            return issue("a point is not an area: give an element id, or left, top, width and height for a rectangle.");
        }
        return issue("an area is an element id from the screen, or left, top, width and height for a rectangle.");
    }
    if (fields.has("x") || fields.has("y") || fields.has("left") || fields.has("top")) {
        return issue(
            "a point is not an area: give left, top, width and height (the top left corner and the size), "
            "or an element id.");
    }
    return CaptureArea::window();
}

namespace {

// Accepts digits with an optional leading w and sign: "W2" gives 2, while "2a", "0", "-3" and a
// number too large for 64 bits give nothing.
std::optional<std::int64_t> windowNumberText(std::string_view text) {
    std::string s = Text::lowercased(Text::trimmed(text, Text::CharSet::whitespaces));
    if (!s.empty() && s.front() == 'w') s.erase(0, 1);
    if (s.empty()) return std::nullopt;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i >= s.size()) return std::nullopt;
    for (std::size_t j = i; j < s.size(); ++j) {
        if (s[j] < '0' || s[j] > '9') return std::nullopt;
    }
    std::int64_t v = 0;
    // from_chars does not accept a plus sign, so it is stepped over; a minus is left in and the
    // result falls to the range test.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    auto res = std::from_chars(begin, s.data() + s.size(), v);
    if (res.ec != std::errc() || v <= 0) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::int64_t> windowNumber(const Json& value) {
    if (value.is_number()) {
        const double d = value.get<double>();
        // Only whole numbers count here, so 2.5 is refused; the overload for fields rounds
        // instead.
        if (std::isfinite(d) && std::trunc(d) == d && d >= 1) return clampInt(d);
        return std::nullopt;
    }
    if (value.is_string()) return windowNumberText(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<std::optional<std::int64_t>> windowNumber(const Fields& fields) {
    auto v = fields.first({"window", "number", "w", "window_number", "target", "id"});
    if (!v) return std::nullopt;
    // Numbers and numeric texts are rounded, so 2.6 gives 3, and one that rounds below 1 gives the
    // empty inner optional. Text such as "w2" is not numeric and is handled further down.
    if (auto d = number(*v)) {
        const auto n = clampInt(*d);
        if (n >= 1) return std::optional<std::int64_t>(n);
        return std::optional<std::int64_t>();
    }
    if (v->is_string()) {
        if (auto n = windowNumberText(v->get_ref<const std::string&>())) return std::optional<std::int64_t>(n);
    }
    return std::optional<std::int64_t>();
}

std::vector<std::string> splitMenuPath(std::string_view text) {
    // Each separator in turn becomes ">", in one pass over the text per separator.
    std::string s(text);
    // The arrow "->" has to be replaced before the split at ">", or "File->Open" would leave
    // "File-" as its first piece.
    for (std::string_view sep : {"->", "→", "›", "»"}) {
        std::string out;
        out.reserve(s.size());
        std::size_t start = 0;
        for (std::size_t at; (at = s.find(sep, start)) != std::string::npos; start = at + sep.size()) {
            out.append(s, start, at - start);
            out.push_back('>');
        }
        out.append(s, start, std::string::npos);
        s = std::move(out);
    }
    std::vector<std::string> path;
    for (auto& piece : splitAt(s, ">")) path.push_back(std::move(piece));
    return path;
}

}  // namespace ToviAgent::ActionCodec
