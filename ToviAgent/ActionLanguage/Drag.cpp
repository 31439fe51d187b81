// Checks of the verbs that move the pressed pointer: drag and stroke.
#include <algorithm>

#include "ToviAgent/ActionLanguage/Checks.h"
#include "ToviAgent/ActionLanguage/PointCheck.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::Point;
using ToviCore::Target;

namespace {

// An empty result means no "shape" was given and the caller goes on with its own fields. Otherwise
// the answer is final, success or failure. The issue's message is wrapped again by fail so that it
// carries this action's number and verb.
std::optional<std::vector<ParseResult>> drawnShape(const Check& c) {
    auto shape = c.fields.string({"shape"});
    if (!shape) return std::nullopt;
    auto stroke = shapeStroke(*shape, c.fields, c.box);
    if (auto f = std::get_if<ParseIssue>(&stroke)) return c.fail(f->message);
    return c.ok(std::get<Action>(stroke));
}

// One end of a drag as found in the fields. The value points into the JSON behind the fields and
// is null when no key matched; the key is the listed spelling, kept for quoting in messages.
struct End {
    std::string key;
    const Json* value = nullptr;
};

// List order is priority: with both "from" and "start" present, "from" is used and "start" is not
// looked at.
End firstEnd(const Fields& fields, const Names& keys) {
    for (auto key : keys) {
        if (auto v = fields.get(key)) return {std::string(key), v};
    }
    return {};
}

// Looks through Fields rather than the raw object, so normalised spellings and wrapped members
// count too, as in {"args":{"col":2}}.
bool holdsAny(const Json& value, std::initializer_list<std::string_view> keys) {
    if (!value.is_object()) return false;
    const Fields f(value);
    for (auto k : keys) {
        if (f.has(k)) return true;
    }
    return false;
}

// Separates two ways of having no point. A missing or unreadable number leaves offScreen alone, so
// the caller can try another form; numbers outside the coordinate range set it. The flag is not
// cleared here, so it must start false.
std::optional<Target> loosePoint(const Fields& fields, const Names& xs, const Names& ys, bool& offScreen) {
    auto x = fields.number(xs);
    auto y = fields.number(ys);
    if (!x || !y) return std::nullopt;
    auto checked = checkedPoint(*x, *y);
    if (auto t = checked.target()) return *t;
    offScreen = true;
    return std::nullopt;
}

// True for entries that targetValue could take as an element id though the writer probably meant
// half of a coordinate: 300, "300", "+5" or [300]. Marked ids such as "#12" are not bare and pass
// through.
bool isBareNumber(const Json& entry) {
    if (entry.is_number() || entry.is_boolean()) return true;
    // targetValue unwraps a one-entry list, so [300] would otherwise become element 300.
    if (entry.is_array()) return entry.size() == 1;
    if (!entry.is_string()) return false;
    const std::string t = Text::trimmed(entry.get_ref<const std::string&>(), Text::CharSet::whitespaces);
    // A leading sign is stepped over, and a sign alone then fails the length test below. "12.5" is
    // not bare because of its dot.
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i >= t.size()) return false;
    return std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(),
                       [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

// Each end is sought first as one value, then as a flat pair such as from_x,from_y, and the start
// also as a plain id or x,y. An end that is present but wrong fails at once instead of falling
// back to a later form. Last, an element start may be swapped for a point near its top.
std::vector<ParseResult> checkDrag(const Check& c) {
    if (auto shape = drawnShape(c)) return *shape;
    const ToviCore::Observation* observation = c.box.observation;
    std::vector<std::string> notes;
    std::optional<Target> from;
    std::optional<Target> to;
    bool grabPart = false;
    bool cellEnd = false;
    bool windowEnd = false;

    const End start =
        firstEnd(c.fields, {"from", "start", "source", "src", "start_coordinate", "startcoordinate", "from_element"});
    if (start.value) {
        // Naming the part to grab switches off the automatic grab near the top further down.
        if (start.value->is_object())
            grabPart = Fields(*start.value).string({"at", "edge", "grab", "part"}).has_value();
        auto placed = place(*start.value, observation, true);
        if (auto b = std::get_if<PlaceParse::Bad>(&placed.value)) return c.fail("\"" + start.key + "\": " + b->message);
        if (auto r = std::get_if<ToviCore::DropRefusal>(&placed.value))
            return c.fail("\"" + start.key + "\": " + r->message);
        const auto& okPlace = std::get<PlaceParse::Ok>(placed.value);
        from = okPlace.target;
        if (okPlace.note) notes.push_back(*okPlace.note);
    }
    const End end = firstEnd(c.fields, {"to", "end", "target", "destination", "dest", "end_coordinate", "endcoordinate",
                                        "to_element", "coordinate"});
    if (end.value) {
        cellEnd = holdsAny(*end.value, {"col", "column"});
        windowEnd = holdsAny(*end.value, {"window"});
        auto placed = place(*end.value, observation, false);
        if (auto b = std::get_if<PlaceParse::Bad>(&placed.value)) return c.fail("\"" + end.key + "\": " + b->message);
        if (auto r = std::get_if<ToviCore::DropRefusal>(&placed.value)) {
            auto issue = c.fail("\"" + end.key + "\": " + r->message);
            // fail takes no person, so the refusal's person is copied onto the finished issue
            // here.
            std::get<ParseIssue>(issue.front()).person = r->person;
            return issue;
        }
        const auto& okPlace = std::get<PlaceParse::Ok>(placed.value);
        to = okPlace.target;
        if (okPlace.note) notes.push_back(*okPlace.note);
    }
    // One flag serves both ends: if the start sets it the function returns, so it is still false
    // when the end is read.
    bool offScreen = false;
    if (!from) {
        from = loosePoint(c.fields, {"from_x", "start_x", "x1"}, {"from_y", "start_y", "y1"}, offScreen);
        if (offScreen) return c.fail("from_x,from_y is off every screen.");
    }
    if (!to) {
        to = loosePoint(c.fields, {"to_x", "end_x", "x2"}, {"to_y", "end_y", "y2"}, offScreen);
        if (offScreen) return c.fail("to_x,to_y is off every screen.");
    }
    // Plain id and x,y come last because they don't say which end they mean. Beside a "to" they
    // are taken as the start, as in {"id":12,"to":{"id":7}}.
    if (!from) {
        if (auto id = c.fields.elementID({"id", "element", "element_id"})) {
            from = Target::element(*id);
        } else {
            // An x,y out of range is not reported on its own here; the start stays empty and the
            // general message below answers.
            bool ignored = false;
            from = loosePoint(c.fields, {"x"}, {"y"}, ignored);
        }
    }
    if (!from || !to) {
        return c.fail(
            "needs \"from\" and \"to\": from {\"id\":12}; to {\"id\":7}, {\"window\":2} (another window) or "
            "{\"x\":100,\"y\":200}.");
    }
    const auto* startID = from->elementID();
    const auto* endPoint = to->pointValue();
    // The swap needs an element start with no named part, an end that is a point and not given
    // through a window, and an observation to look the element up in. The end must also have named
    // a column or be accepted by cellPoint.
    if (startID && !grabPart && endPoint && !windowEnd && observation) {
        const auto* element = observation->element(*startID);
        if (element && !notPlacedByTop().count(element->role) &&
            (cellEnd || PointCheck::cellPoint(*endPoint, *observation))) {
            const auto& r = element->frame;
            // Middle of the width, a quarter of the height down but kept between 1 and 3. With r.y
            // 100, a height of 20 gives 103, a height of 8 gives 102 and a height of 2 gives 101.
            const Point grab{r.x + r.w * 0.5, r.y + std::min(3.0, std::max(1.0, r.h * 0.25))};
            const std::int64_t id = *startID;  // `from` is replaced below
            from = Target::point(grab);
            if (!notes.empty()) notes.erase(notes.begin());
            notes.insert(notes.begin(), "grabbed [" + std::to_string(id) + "] \"" + clip(element->label, 40) +
                                            "\" near its top (" + std::to_string(clampInt(grab.x)) + "," +
                                            std::to_string(clampInt(grab.y)) + "), so its top lands at the drop point");
        }
    }
    // Notes leave through the shared box under this action's number, two of them as "a; b". With
    // no notes, no entry is made.
    if (!notes.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < notes.size(); ++i) joined += (i ? "; " : "") + notes[i];
        c.box.notes[c.index] = joined;
    }
    return c.ok(Action::Drag{*from, *to});
}

// Reads the whole path before returning anything, so one bad point refuses the stroke and the
// message gives its place counted from 1.
std::vector<ParseResult> checkStroke(const Check& c) {
    if (auto shape = drawnShape(c)) return *shape;
    const Json* list = c.fields.first({"points", "path", "waypoints", "coordinates", "coords", "pts"});
    const std::string most = std::to_string(maxStrokePoints);
    if (!list) {
        return c.fail("needs \"points\", 2 to " + most +
                      " places in order, each {\"x\":300,\"y\":200} or {\"id\":3}, "
                      "e.g. {\"do\":\"stroke\",\"points\":[{\"x\":300,\"y\":200},{\"x\":340,\"y\":260}]}.");
    }
    if (!list->is_array()) {
        return c.fail("\"points\" must be a list of places, each {\"x\":300,\"y\":200} or {\"id\":3}.");
    }
    const auto count = static_cast<std::int64_t>(list->size());
    // The lower bound also guarantees that points.front() exists in the comparison further down.
    if (count < 2 || count > maxStrokePoints) {
        return c.fail("\"points\" must hold 2 to " + most + " places; got " + std::to_string(count) +
                      ". For a straight move from one place to another use drag.");
    }
    std::vector<Target> points;
    for (std::int64_t i = 0; i < count; ++i) {
        const Json& entry = (*list)[static_cast<std::size_t>(i)];
        const std::string n = std::to_string(i + 1);
        // Must come before targetValue. A flat list [300,200,340,260] would otherwise be read as
        // four element ids and drawn across those elements.
        if (isBareNumber(entry)) {
            return c.fail("point " + n + " is a bare number; each point is {\"x\":300,\"y\":200} or {\"id\":3}.");
        }
        auto parsed = targetValue(entry);
        if (auto m = parsed.badMessage()) return c.fail("point " + n + ": " + *m);
        if (parsed.isNone()) return c.fail("point " + n + " must be {\"x\":300,\"y\":200} or {\"id\":3}.");
        // Bad and none have both returned by now, so target() is not null.
        points.push_back(*parsed.target());
    }
    // A missing button passes; a named one must be "left" or "primary" in any letter case.
    if (auto button = c.fields.string({"button", "mouse_button", "btn"})) {
        const std::string b = Text::lowercased(*button);
        if (b != "left" && b != "primary") {
            return c.fail("a stroke is drawn with the left button only; got \"" + *button + "\".");
        }
    }
    // Compares targets, not places on screen: an element and a point lying on that element count
    // as different.
    if (std::all_of(points.begin(), points.end(), [&](const Target& t) { return t == points.front(); })) {
        return c.fail(
            "every point is the same place, so nothing would be drawn; to press there use click, or hold to "
            "keep it pressed.");
    }
    auto mods = modifiers(c.fields.first({"modifiers", "mods", "with", "modifier"}));
    if (auto f = std::get_if<ParseIssue>(&mods)) return c.fail(f->message);
    return c.ok(Action::Stroke{std::move(points), std::get<std::vector<std::string>>(mods)});
}

}  // namespace ToviAgent::ActionCodec
