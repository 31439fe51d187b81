/*
 * Turns the JSON for one end of a drag into a target, and the JSON for a named shape into a
 * stroke. A drag end enters through place, which picks one of four readers by the fields present:
 * window, table cell, element part, or plain point or element. Each reader gives a target with an
 * optional note saying where it landed, or a message that tells the sender how to write it. Shapes
 * enter through shapeStroke, which reads a centre or two corners, checks sizes, and tests the
 * finished outline against the picture's bounds. The observation may be null throughout, and each
 * path handles that itself.
 */
#include "ToviAgent/ActionLanguage/Places.h"

#include <algorithm>
#include <cmath>

#include "ToviAgent/ActionLanguage/Readers.h"
#include "ToviCore/Actions/StrokeGeometry.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
namespace Roles = ToviCore::ElementRoles;
using ToviCore::Observation;
using ToviCore::Point;
using ToviCore::Target;

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::set<std::string_view>& notPlacedByTop() {
    static const std::set<std::string_view> roles{
        Roles::slider, Roles::valueIndicator, Roles::scrollBar, Roles::splitter, Roles::window,  Roles::image,
        Roles::icon,   Roles::incrementor,    Roles::handle,    Roles::growArea, Roles::dockItem};
    return roles;
}

namespace {

// The note is a sentence about where the place ended up; leaving it out means there is nothing to
// report.
PlaceParse ok(Target t, std::optional<std::string> note = std::nullopt) {
    return {PlaceParse::Ok{std::move(t), std::move(note)}};
}
PlaceParse bad(std::string message) { return {PlaceParse::Bad{std::move(message)}}; }

// For messages only: the coordinates become whole numbers here, while the target keeps its exact
// doubles.
std::string xy(double x, double y) { return std::to_string(clampInt(x)) + "," + std::to_string(clampInt(y)); }

// Accepts whatever form targetValue reads as an element. A point, a malformed value and an empty
// one all give none, so callers word their own message.
std::optional<std::int64_t> elementOf(const Json& value) {
    auto parsed = targetValue(value);
    if (auto t = parsed.target()) {
        if (auto id = t->elementID()) return *id;
    }
    return std::nullopt;
}

// How far inside an edge to aim: a quarter of the size, held between 1 and 3 pixels. A size of 20
// gives 3, 8 gives 2, and 2 gives 1. Aiming at the very edge could land on the neighbour.
double inset(double s) { return std::min(3.0, std::max(1.0, s * 0.25)); }

// Checks conflicts before anything else, then the drag's direction, the number, and the
// observation, so the sender gets the most basic mistake first.
PlaceParse windowPlace(const Fields& f, const Observation* observation, bool grabbing) {
    std::vector<std::string> conflicts;
    for (auto key : {"id", "element", "x", "y", "col", "column", "row", "at"}) {
        // Collects all the conflicting names so that one reply lists them together, as in: without
        // "x" or "y".
        if (f.has(key)) conflicts.push_back("\"" + std::string(key) + "\"");
    }
    if (!conflicts.empty()) {
        std::string keys;
        for (std::size_t i = 0; i < conflicts.size(); ++i) keys += (i ? " or " : "") + conflicts[i];
        return bad("give the window alone, {\"window\":2}, without " + keys + ".");
    }
    if (grabbing) return bad("a drag starts on a listed element, {\"id\":3}; only its end may be {\"window\":2}.");
    // The dereference relies on place having seen the window field before calling.
    auto number = windowNumber(*f.get("window"));
    if (!number) return bad("\"window\" is a number from the Windows line: {\"window\":2} for w2.");
    if (!observation) return bad("\"window\" needs the Windows line.");
    auto placement = ToviCore::WindowDrop::point(*number, *observation);
    // Passed on as its own alternative and not turned into Bad, so the caller can tell a refused
    // drop from badly written input.
    if (auto refusal = std::get_if<ToviCore::DropRefusal>(&placement)) return {*refusal};
    const Point p = std::get<Point>(placement);
    std::string label;
    // The window is looked up only for the note; if it is not found, the label stays empty and the
    // point still stands.
    if (const auto* w = observation->window(*number)) {
        label = w->app;
        if (!w->title.empty()) label += " \"" + clip(w->title, 40) + "\"";
    }
    return ok(Target::point(p), "dropped on w" + std::to_string(*number) + " " + label + " at " + xy(p.x, p.y) +
                                    ", the middle of its largest uncovered part");
}

// Finds a cell that has no id of its own by crossing two listed elements: the column header gives
// x and the row label gives y. Both are required, and both must be in the observation.
PlaceParse cellPlace(const Fields& f, const Observation* observation, const std::string& drop) {
    const Json* col = f.has("col") ? f.get("col") : f.get("column");
    const Json* row = f.get("row");
    if (!col || !row) {
        return bad("give both col and row: {\"col\": a column header's id, \"row\": a row label's id}.");
    }
    auto colID = elementOf(*col);
    auto rowID = elementOf(*row);
    if (!colID || !rowID) return bad("col and row must be element ids from the list.");
    if (!observation) return bad("col and row need the element list.");
    const auto* colElement = observation->element(*colID);
    if (!colElement) return bad("there is no element " + std::to_string(*colID) + " on screen.");
    const auto* rowElement = observation->element(*rowID);
    if (!rowElement) return bad("there is no element " + std::to_string(*rowID) + " on screen.");
    // A header with a horizontal middle of 250 and a row label with a vertical middle of 310 give
    // the point 250,310. The header's y and the label's x play no part.
    const Point p{colElement->frame.midX(), rowElement->frame.midY()};
    return ok(Target::point(p), drop + " at " + xy(p.x, p.y) + " (x of [" + std::to_string(*colID) + "] \"" +
                                    clip(colElement->label, 30) + "\", y of [" + std::to_string(*rowID) + "] \"" +
                                    clip(rowElement->label, 30) + "\")");
}

// Returns the first usable word, trimmed and in lower case. A blank or unreadable value does not
// stop the search, so {"at":" ","edge":"Top"} gives "top".
std::optional<std::string> partWord(const Fields& f) {
    for (auto key : {"at", "edge", "grab", "part"}) {
        auto v = f.get(key);
        if (!v) continue;
        auto s = stringify(*v);
        if (!s) continue;
        auto t = Text::trimmed(*s);
        if (!t.empty()) return Text::lowercased(t);
    }
    return std::nullopt;
}

// Gives a fixed point computed from the element's frame, not the element itself, since an element
// target could not say which edge is meant. Expects part in lower case, as partWord returns it.
PlaceParse partPlace(const Fields& f, const Json& elementValue, std::string part, const Observation* observation,
                     const std::string& drop) {
    auto id = elementOf(elementValue);
    if (!id) return bad("\"id\" must be an element id from the list.");
    if (!observation) return bad("\"at\" needs the element list.");
    const auto* element = observation->element(*id);
    if (!element) return bad("there is no element " + std::to_string(*id) + " on screen.");
    (void)f;
    const auto& r = element->frame;
    Point p;
    if (part == "top") {
        // With y 50 and h 40 the inset is 3, so top aims at y 53 and bottom at y 87, both at the
        // horizontal middle.
        p = {r.x + r.w * 0.5, r.y + inset(r.h)};
    } else if (part == "bottom") {
        p = {r.x + r.w * 0.5, r.y + r.h - inset(r.h)};
    } else if (part == "left") {
        p = {r.x + inset(r.w), r.y + r.h * 0.5};
    } else if (part == "right") {
        p = {r.x + r.w - inset(r.w), r.y + r.h * 0.5};
    } else if (part == "centre" || part == "center" || part == "middle") {
        p = {r.x + r.w * 0.5, r.y + r.h * 0.5};
        // Brings the accepted spellings to one word, so that the note reads the same for each.
        part = "centre";
    } else {
        return bad("\"at\" must be top, bottom, left, right or centre.");
    }
    return ok(Target::point(p), drop + " [" + std::to_string(*id) + "] \"" + clip(element->label, 40) + "\" at its " +
                                    part + " (" + xy(p.x, p.y) + ")");
}

// The fallback for every value the other readers did not claim, including values that are not
// objects.
PlaceParse plainPlace(const Json& value, const Observation* observation, const std::string& drop) {
    auto parsed = targetValue(value);
    if (auto message = parsed.badMessage()) return bad(*message);
    // Both the bad and the empty case must be ruled out before the target is dereferenced below.
    if (parsed.isNone()) return bad("must be {\"id\":12} or {\"x\":100,\"y\":200}.");
    const Target& t = *parsed.target();
    if (auto p = t.pointValue()) {
        if (!observation) return ok(t);
        return ok(t, drop + " at " + xy(p->x, p->y));
    }
    if (auto id = t.elementID()) {
        const auto* element = observation ? observation->element(*id) : nullptr;
        // An id that is not listed is still accepted here, just without a note; this reader does
        // not report missing elements.
        if (!element) return ok(t);
        // The centre appears only in the note; the result keeps the element as its target.
        const Point c = element->centre();
        return ok(t, drop + " [" + std::to_string(*id) + "] \"" + clip(element->label, 40) + "\" at its centre (" +
                         xy(c.x, c.y) + ")");
    }
    return ok(t);
}

}  // namespace

// The order of the tests matters. Window comes first, so a window mixed with col or row gets the
// conflict message and not a cell. The part reader comes after the cell, and plainPlace takes
// whatever is left.
PlaceParse place(const Json& value, const Observation* observation, bool grabbing) {
    const std::string drop = grabbing ? "grabbed" : "dropped";
    if (value.is_object()) {
        const Fields f(value);
        if (f.has("window")) return windowPlace(f, observation, grabbing);
        if (f.has("col") || f.has("column") || f.has("row")) return cellPlace(f, observation, drop);
        if (auto part = partWord(f)) {
            const Json* element = f.has("id") ? f.get("id") : f.get("element");
            // A part word counts only beside an element. An object with x, y and "at" falls
            // through to plainPlace.
            if (element) return partPlace(f, *element, *part, observation, drop);
        }
    }
    return plainPlace(value, observation, drop);
}

namespace {

// One place of a shape: a point, a failure sentence, or nothing given.
struct Spot {
    // At most one of the two is set. Both empty means that none of the names was given, which
    // callers answer with their own sentence about what the shape needs.
    std::optional<Point> point;
    std::optional<std::string> failure;
};

// The first name present decides the outcome, even when its value is bad; later names are then not
// tried. Element ids become their centre at once, because a shape is built from coordinates.
Spot spot(const Names& keys, const Fields& fields, const Observation* observation) {
    for (auto key : keys) {
        const Json* v = fields.get(key);
        if (!v) continue;
        const std::string quoted = "\"" + std::string(key) + "\"";
        if (v->is_object()) {
            for (auto it = v->begin(); it != v->end(); ++it) {
                // Tested before targetValue so that a place described by words gets its own
                // answer, telling the sender to use coordinates or an id.
                if (sightKeys().count(normVerb(it.key()))) {
                    return {std::nullopt, quoted + ": a place named by see was not found; give x,y or an element id."};
                }
            }
        }
        auto parsed = targetValue(*v);
        if (auto message = parsed.badMessage()) return {std::nullopt, quoted + ": " + *message};
        if (const auto* t = parsed.target()) {
            if (auto id = t->elementID()) {
                // Without an observation no element can be resolved, so an id then gets the same
                // answer as one that is not listed.
                if (const auto* e = observation ? observation->element(*id) : nullptr)
                    return {e->centre(), std::nullopt};
                return {std::nullopt, quoted + ": there is no element " + std::to_string(*id) + " on the screen."};
            }
            if (auto p = t->pointValue()) return {*p, std::nullopt};
        }
        return {std::nullopt, quoted + " must be {\"x\":300,\"y\":200} or {\"id\":3}."};
    }
    return {};
}

// Turns a missing or out-of-range length into an issue. The index 1 is only a filler, since the
// calling check passes on just the message.
Checked<double> size(const std::string& name, std::optional<double> value) {
    auto issue = [](std::string m) { return ParseIssue{1, std::move(m), std::nullopt}; };
    if (!value) return issue("needs \"" + name + "\" in screenshot pixels.");
    if (!ToviCore::StrokeGeometry::sizes.contains(*value)) {
        return issue("\"" + name + "\" must be from 3 to 5000 pixels; got " + fmt(*value) + ".");
    }
    return *value;
}

// Turns a full width into a radius, 300 into 150, and leaves a missing value missing so that the
// fallbacks go on.
std::optional<double> half(std::optional<double> v) {
    if (v) return *v / 2;
    return std::nullopt;
}

}  // namespace

// Yields an ordinary stroke action, so nothing after this step needs to know that a shape was
// named. Like size, it fails with a filler index of 1.
Checked<ToviCore::Action> shapeStroke(std::string_view shape, const Fields& fields, const Box& box) {
    auto fail = [](std::string m) { return ParseIssue{1, std::move(m), std::nullopt}; };
    const std::string word = normVerb(shape);
    const bool circle = word == "circle";
    // A circle also counts as an ellipse, so the two share one branch; the separate flag later
    // makes both radii equal.
    const bool ellipse = circle || word == "ellipse" || word == "oval";
    const bool rectangle = word == "rectangle" || word == "rect" || word == "box" || word == "square";
    if (!ellipse && !rectangle)
        return fail("shape must be circle, ellipse or rectangle; got \"" + clip(shape, 30) + "\".");
    const Observation* observation = box.observation;

    std::vector<Point> points;
    if (ellipse) {
        Spot centre = spot({"centre", "center", "middle", "around", "at"}, fields, observation);
        if (centre.failure) return fail(*centre.failure);
        if (!centre.point) {
            // Loose x and y are a fallback for when no centre field was given. Both must be
            // present and accepted by checkedPoint, or the shape still counts as having no centre.
            auto x = fields.number({"x", "cx"});
            auto y = fields.number({"y", "cy"});
            if (x && y && checkedPoint(*x, *y).target()) centre.point = Point{*x, *y};
        }
        if (!centre.point) {
            return fail(
                std::string("a ") + (circle ? "circle" : "ellipse") +
                " needs \"centre\", e.g. {\"do\":\"drag\",\"shape\":\"circle\",\"centre\":{\"x\":640,\"y\":420},"
                "\"radius\":150}.");
        }
        auto r = fields.number({"radius", "r"});
        // Lengths are taken from the most specific name to the least: an own rx or ry, then the
        // common radius, then half the width or height. {"radius":50,"rx":80} gives 80 and 50, and
        // {"width":300,"height":200} gives 150 and 100.
        if (!r) r = half(fields.number({"diameter", "size"}));
        auto rx = fields.number({"rx", "radius_x", "x_radius"});
        if (!rx) rx = r ? r : half(fields.number({"width"}));
        auto ry = fields.number({"ry", "radius_y", "y_radius"});
        if (!ry) ry = r ? r : half(fields.number({"height"}));
        double a = 0;
        double b = 0;
        if (circle) {
            // A circle takes the common radius, else rx, else ry, and uses it both ways. If all
            // are missing, size itself produces the message.
            auto radius = size("radius", r ? r : (rx ? rx : ry));
            if (auto f = std::get_if<ParseIssue>(&radius)) return *f;
            a = b = std::get<double>(radius);
        } else {
            // With neither radius given, the reply asks for one "radius"; with only one given, the
            // checks below name the missing one. size always returns an issue for an empty value,
            // so this std::get cannot throw.
            if (!rx && !ry) return std::get<ParseIssue>(size("radius", std::nullopt));
            auto sx = size("rx", rx);
            if (auto f = std::get_if<ParseIssue>(&sx)) return *f;
            auto sy = size("ry", ry);
            if (auto f = std::get_if<ParseIssue>(&sy)) return *f;
            a = std::get<double>(sx);
            b = std::get<double>(sy);
        }
        points = ToviCore::StrokeGeometry::ellipse(*centre.point, a, b);
    } else {
        const std::string needs =
            "a rectangle needs two opposite corners as \"from\" and \"to\", e.g. "
            "{\"do\":\"drag\",\"shape\":\"rectangle\","
            "\"from\":{\"x\":100,\"y\":100},\"to\":{\"x\":300,\"y\":200}}.";
        Spot first = spot({"from", "start", "corner1", "topleft"}, fields, observation);
        if (first.failure) return fail(*first.failure);
        if (!first.point) return fail(needs);
        Spot second = spot({"to", "end", "corner2", "bottomright"}, fields, observation);
        if (second.failure) return fail(*second.failure);
        if (!second.point) return fail(needs);
        // Both differences must reach 3 pixels, so corners 2 apart across and 100 apart down are
        // refused. The absolute value allows the corners in either order.
        if (std::fabs(first.point->x - second.point->x) < 3 || std::fabs(first.point->y - second.point->y) < 3) {
            return fail("the rectangle's corners must be at least 3 pixels apart both ways.");
        }
        points = ToviCore::StrokeGeometry::rectangle(*first.point, *second.point);
    }
    // The bounds are tested only when the picture's size is known; without an observation the
    // shape goes through untested.
    if (observation && observation->map.imageWidth >= 1 && observation->map.imageHeight >= 1) {
        const double w = static_cast<double>(observation->map.imageWidth);
        const double h = static_cast<double>(observation->map.imageHeight);
        for (const auto& p : points) {
            // Written as a negated "inside" so that a NaN coordinate, for which every comparison
            // is false, is refused too. The far edges count as inside: x equal to the width
            // passes.
            if (!(p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h)) {
                return fail("the shape goes off the screen (at " + xy(p.x, p.y) + "); make it smaller or move it.");
            }
        }
    }
    ToviCore::Action::Stroke stroke;
    stroke.points.reserve(points.size());
    for (const auto& p : points) stroke.points.push_back(Target::point(p));
    return ToviCore::Action(std::move(stroke));
}

}  // namespace ToviAgent::ActionCodec
