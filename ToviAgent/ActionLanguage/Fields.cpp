/*
 * Reads loosely written action objects: members are indexed under normalised keys, and typed
 * readers try lists of accepted names against that index. Aims are read by targetValue, for a
 * single value, and target, for a field set; the two call each other, so a target may be nested in
 * an object. Their result keeps "nothing given" apart from "given but wrong", which lets callers
 * treat a target as optional while still reporting a bad one. The index holds pointers into the
 * JSON, which must stay alive and unchanged meanwhile.
 */
#include "ToviAgent/ActionLanguage/Fields.h"

#include <array>
#include <charconv>
#include <cmath>

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::Point;
using ToviCore::Target;

const Names& wrapperKeys() {
    static const Names keys{"arguments", "args", "parameters", "params", "input"};
    return keys;
}

// Order matters in target(): the first of these keys that is present decides the outcome, even
// when its value is bad.
const Names& elementIDKeys() {
    static const Names keys{"id",    "element", "element_id", "elementid", "elem", "ref",
                            "index", "target",  "el",         "node",      "uid"};
    return keys;
}

const Names& coordinateKeys() {
    static const Names keys{"coordinate", "coordinates", "coords", "coord",    "point",
                            "position",   "pos",         "at",     "location", "xy"};
    return keys;
}

const std::set<std::string>& sightKeys() {
    static const std::set<std::string> keys{"see", "seen", "sight"};
    return keys;
}

// Anything but an object gives an empty field set, so every reader then finds nothing.
Fields::Fields(const Json& object) {
    if (!object.is_object()) return;
    add(object);
    // Wrappers are opened in list order, and what is merged can hold a later one: "params" inside
    // "args" is opened too, but "args" inside "params" stays closed because its turn has passed.
    for (auto wrapper : wrapperKeys()) {
        auto it = raw_.find(std::string(wrapper));
        // A wrapper name whose value is not an object stays an ordinary field, so "input":"hello"
        // can still serve as the text to type.
        if (it == raw_.end() || !it->second->is_object()) continue;
        // Taken before the erase, which invalidates the iterator; the JSON it points to is not
        // affected.
        const Json* inner = it->second;
        raw_.erase(it);
        add(*inner);
    }
}

void Fields::add(const Json& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->is_null()) continue;
        // emplace keeps an existing entry, so outer members win over wrapped ones. As nulls are
        // skipped, {"x":null,"args":{"x":5}} still gives x as 5.
        raw_.emplace(normVerb(it.key()), &*it);
    }
}

const Json* Fields::get(std::string_view key) const {
    auto it = raw_.find(normVerb(key));
    return it == raw_.end() ? nullptr : it->second;
}

const Json* Fields::first(const Names& keys) const {
    for (auto key : keys) {
        if (auto v = get(key)) return v;
    }
    return nullptr;
}

// A blank value, or one stringify can't turn to text, does not end the search; the next name is
// tried.
std::optional<std::string> Fields::string(const Names& keys) const {
    for (auto key : keys) {
        auto v = get(key);
        if (!v) continue;
        if (auto s = stringify(*v)) {
            std::string t = Text::trimmed(*s);
            if (!t.empty()) return t;
        }
    }
    return std::nullopt;
}

// Unlike string(), keeps surrounding spaces and accepts an empty string as an answer, which
// matters for text that is to be typed exactly.
std::optional<std::string> Fields::text(const Names& keys) const {
    for (auto key : keys) {
        auto v = get(key);
        if (!v) continue;
        if (auto s = stringify(*v)) return s;
    }
    return std::nullopt;
}

std::optional<double> Fields::number(const Names& keys) const {
    for (auto key : keys) {
        auto v = get(key);
        if (!v) continue;
        // Qualified because the member of the same name hides the free function.
        if (auto d = ActionCodec::number(*v)) return d;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Fields::integer(const Names& keys) const {
    if (auto d = number(keys)) return clampInt(*d);
    return std::nullopt;
}

// Any non-zero number is true. Words are lowercased but not trimmed, and an unknown word passes
// the search on to the next name, so the caller's default applies if nothing else matches.
std::optional<bool> Fields::boolean(const Names& keys) const {
    for (auto key : keys) {
        auto v = get(key);
        if (!v) continue;
        if (v->is_boolean()) return v->get<bool>();
        if (v->is_number()) return v->get<double>() != 0;
        if (v->is_string()) {
            const std::string s = Text::lowercased(v->get_ref<const std::string&>());
            if (s == "true" || s == "yes" || s == "1" || s == "y") return true;
            if (s == "false" || s == "no" || s == "0" || s == "n") return false;
        }
    }
    return std::nullopt;
}

// Accepts element ids alone. A value that reads as a point, or is bad, is passed over without a
// message and the next name is tried.
std::optional<std::int64_t> Fields::elementID(const Names& keys) const {
    for (auto key : keys) {
        auto v = get(key);
        if (!v) continue;
        auto parsed = targetValue(*v);
        if (auto t = parsed.target()) {
            if (auto id = t->elementID()) return *id;
        }
    }
    return std::nullopt;
}

namespace {

// A non-negative decimal integer (optional sign, digits only) within 0…999,999.
std::optional<std::int64_t> nonNegativeID(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        if (value > maxElementID) continue;  // keep reading digits; the value is already out of range
        // Given the check above, value is at most 999,999 here, so the result stays below ten
        // million and can't overflow however long the digits run.
        value = value * 10 + (s[i] - '0');
    }
    if (value > maxElementID) return std::nullopt;
    // "-0" is accepted as 0, while "-5" is refused.
    if (negative && value != 0) return std::nullopt;
    return value;
}

// The platform number object's own text: whole values as digits.
std::string numberDescription(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) {
        return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
    }
    const double d = v.get<double>();
    // The bound keeps the cast in range and the digits exact: 3.0 gives "3", while 2.5 goes on to
    // to_chars, whose shortest form of a double fits the buffer easily.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d);
    return std::string(buf.data(), res.ptr);
}

const std::string kUseListNumber =
    " is not an element id. Use the number in brackets from the element list, e.g. \"id\":12";

}  // namespace

// Accepts the forms a list number tends to be copied in: "12", "[12]", "#12", "id: 12" or
// "element=12".
std::optional<std::int64_t> parseIDString(std::string_view text) {
    std::string_view rest = text;
    if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // Used for matching only. Prefix lengths found in it are cut from rest, so both must have the
    // same length.
    const std::string lower = Text::asciiLowercased(rest);
    static const std::array<std::string_view, 4> prefixes{"#", "id", "e", "element"};
    for (auto prefix : prefixes) {
        if (lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0) {
            std::string_view after = rest.substr(prefix.size());
            while (!after.empty() && (after.front() == ' ' || after.front() == ':' || after.front() == '=')) {
                after.remove_prefix(1);
            }
            if (!after.empty()) {
                // Returns only on success, because a short prefix can match a longer word:
                // "element 12" first matches "e", leaving "lement 12", and must go on to
                // "element".
                if (auto id = nonNegativeID(after)) return id;
            }
        }
    }
    return nonNegativeID(Text::trimmed(rest, Text::CharSet::whitespaces));
}

// Takes exactly two numbers split by commas or spaces, with or without one pair of brackets:
// "(300, 200)", "[300,200]" or "300 200".
std::optional<Point> parsePointString(std::string_view text) {
    std::string_view s = text;
    if (s.size() >= 2 && ((s.front() == '(' && s.back() == ')') || (s.front() == '[' && s.back() == ']'))) {
        s = s.substr(1, s.size() - 2);
    }
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is closed too. Empty pieces are dropped,
    // so the comma and space in "300, 200" make one split.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ',' || s[i] == ' ') {
            if (i > start) pieces.push_back(s.substr(start, i - start));
            if (pieces.size() > 2) return std::nullopt;
            start = i + 1;
        }
    }
    if (pieces.size() != 2) return std::nullopt;
    // Non-finite values pass here; checkedPoint refuses them.
    auto read = [](std::string_view piece) -> std::optional<double> {
        std::string p(piece);
        if (p.empty() || p.find('\0') != std::string::npos) return std::nullopt;
        // strtod skips leading whitespace by itself, so a piece starting with a tab or line break
        // is refused beforehand.
        const unsigned char c = static_cast<unsigned char>(p.front());
        if (c == ' ' || (c >= '\t' && c <= '\r')) return std::nullopt;
        char* end = nullptr;
        const double v = std::strtod(p.c_str(), &end);
        // The whole piece must be a number; "300px" stops at the "p" and is refused.
        if (end != p.c_str() + p.size()) return std::nullopt;
        return v;
    };
    auto x = read(pieces[0]);
    auto y = read(pieces[1]);
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

// Negative coordinates pass, down to the same limit as positive ones. NaN and infinities are
// refused with the message for off-screen points.
TargetParse checkedPoint(double x, double y) {
    if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= maxCoordinate && std::fabs(y) <= maxCoordinate) {
        return TargetParse::ok(Target::point(x, y));
    }
    return TargetParse::bad("x,y (" + floatText(x) + ", " + floatText(y) +
                            ") is off every screen. Use screenshot pixels.");
}

TargetParse targetValue(const Json& value) {
    if (value.is_number() || value.is_boolean()) {
        if (value.is_number()) {
            double d = value.get<double>();
            // Tested as a double before the cast, so the cast is in range. 12 and 12.0 give
            // element 12; 12.5, -1 and 1000000 are refused.
            if (std::isfinite(d) && d >= 0 && d < 1'000'000 && std::trunc(d) == d) {
                return TargetParse::ok(Target::element(static_cast<std::int64_t>(d)));
            }
        }
        return TargetParse::bad(numberDescription(value) + kUseListNumber + ".");
    }
    if (value.is_string()) {
        const std::string& raw = value.get_ref<const std::string&>();
        const std::string trimmed = Text::trimmed(raw, Text::CharSet::whitespaces);
        if (trimmed.empty()) return TargetParse::none();
        // The id reading comes first and can't take a pair, since the comma or space between the
        // numbers is not a digit.
        if (auto id = parseIDString(trimmed)) return TargetParse::ok(Target::element(*id));
        if (auto p = parsePointString(trimmed)) return checkedPoint(p->x, p->y);
        return TargetParse::bad("\"" + Text::prefix(raw, 40) + "\"" + kUseListNumber + ", or give \"x\" and \"y\".");
    }
    if (value.is_array()) {
        if (value.size() == 1) return targetValue(value[0]);
        if (value.size() == 2) {
            auto x = number(value[0]);
            auto y = number(value[1]);
            if (x && y) return checkedPoint(*x, *y);
        }
        return TargetParse::bad("a coordinate must be [x, y].");
    }
    // The temporary Fields points into value, which outlives the call.
    if (value.is_object()) return target(Fields(value));
    return TargetParse::none();
}

// Tries element ids, then x and y, then a coordinate under one name, then a label. Up to the
// coordinate names, the first form present settles the result, so a bad id is reported even when
// good x,y stand beside it.
TargetParse target(const Fields& fields, std::optional<std::string_view> skip) {
    if (!fields.has("id") && !fields.has("x")) {
        if (auto see = fields.get("see"); see && see->is_string() && !see->get_ref<const std::string&>().empty()) {
            return TargetParse::bad("\"see\" is not available here. Look, then give x,y from the picture.");
        }
    }
    for (auto key : elementIDKeys()) {
        if (skip && *skip == key) continue;
        auto v = fields.get(key);
        if (!v) continue;
        auto parsed = targetValue(*v);
        // A key that is present but blank is an error here, though targetValue calls it none;
        // otherwise the action would quietly lose its target.
        if (parsed.isNone()) return TargetParse::bad("Give a valid element id, or omit the target.");
        return parsed;
    }
    const Json* x = fields.get("x");
    const Json* y = fields.get("y");
    if ((x == nullptr) != (y == nullptr)) return TargetParse::bad("Give both x and y for a coordinate.");
    if (x && y) {
        auto nx = number(*x);
        auto ny = number(*y);
        if (nx && ny) return checkedPoint(*nx, *ny);
        return TargetParse::bad("x and y must be numbers (screenshot pixels).");
    }
    for (auto key : coordinateKeys()) {
        auto v = fields.get(key);
        if (!v) continue;
        // Read by the same rules as an id key, so "at":12 names element 12 rather than failing as
        // a coordinate.
        auto parsed = targetValue(*v);
        if (parsed.isNone()) return TargetParse::bad("Give a valid coordinate pair.");
        return parsed;
    }
    if (auto label = fields.get("label")) {
        if (!label->is_string()) {
            return TargetParse::bad("label must be the element's visible text, e.g. \"label\":\"Save\".");
        }
        const std::string words = Text::trimmed(label->get_ref<const std::string&>());
        // A blank label counts as no target at all, not as a bad one.
        if (!words.empty()) return TargetParse::ok(Target::named(Text::prefix(words, 200)));
    }
    return TargetParse::none();
}

}  // namespace ToviAgent::ActionCodec
