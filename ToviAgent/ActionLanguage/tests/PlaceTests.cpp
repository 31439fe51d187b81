// Drag places (elements, points, windows, table cells, element parts) and
// drawn shapes.
#include <algorithm>

#include "ToviAgent/ActionLanguage/tests/ActionCodecTests.h"
#include "ToviCore/Actions/StrokeGeometry.h"
#include "ToviCore/Actions/WindowDrop.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;
using ActionCodec::PlaceParse;
using ToviPlatform::Json;

namespace {

Target el(std::int64_t id) { return Target::element(id); }
Target pt(double x, double y) { return Target::point(x, y); }

// Leaving out the note means that none is expected, which is how the rows without a look differ
// from those with one.
PlaceParse ok(Target t, std::optional<std::string> note = std::nullopt) {
    return {PlaceParse::Ok{std::move(t), std::move(note)}};
}
PlaceParse bad(std::string m) { return {PlaceParse::Bad{std::move(m)}}; }

// The last line relies on there being just three outcomes; with a fourth, std::get would throw
// here instead of printing it.
std::string show(const PlaceParse& p) {
    if (auto o = std::get_if<PlaceParse::Ok>(&p.value)) {
        return "ok " + ActionCodec::targetName(o->target, nullptr) + (o->note ? " note: " + *o->note : "");
    }
    if (auto b = std::get_if<PlaceParse::Bad>(&p.value)) return "bad: " + b->message;
    return "refused: " + std::get<ToviCore::DropRefusal>(p.value).message;
}

// The look with a button only 2 pixels tall.
Observation placesLook() {
    // The frame runs from y 10 to 12, which leaves no room to step in from an edge. Its "top" is
    // therefore expected at the middle, 14,11. The button is also disabled, and that does not stop
    // it from being a place.
    Observation o = look();
    o.elements.push_back(
        element({.id = 50, .role = "button", .label = "Tiny", .frame = Rect{10, 10, 8, 2}, .enabled = false}));
    return o;
}

Action strokeOf(const std::vector<Point>& points) {
    Action::Stroke s;
    for (const auto& p : points) s.points.push_back(Target::point(p));
    return s;
}

// Place refusals reuse the wording of the plain target reader, so a change to that text has to be
// made here as well.
const std::string kNotID = R"( is not an element id. Use the number in brackets from the element list, e.g. "id":12)";

}  // namespace

TEST(ActionCodecPlaces, EveryKindOfPlace) {
    const Observation o = placesLook();
    // The expected point comes from WindowDrop itself, so these rows check that place passes its
    // answer on, not where that answer lies. If the window were refused, std::get would throw and
    // end the test.
    const Point w2 = std::get<Point>(ToviCore::WindowDrop::point(2, o));
    // The note shows whole pixels, rounded by clampInt, while the target keeps the exact point.
    // Comparing both catches rounding that leaks into the target.
    const std::string w2Note = "dropped on w2 Finder \"Downloads\" at " + std::to_string(ActionCodec::clampInt(w2.x)) +
                               "," + std::to_string(ActionCodec::clampInt(w2.y)) +
                               ", the middle of its largest uncovered part";
    // Window 1 is refused as a drop place in this look. The refusal is kept whole, because place
    // must hand it on unchanged and not turn it into its own kind of error.
    const auto front = std::get<ToviCore::DropRefusal>(ToviCore::WindowDrop::point(1, o));

    // withLook chooses between passing the observation and passing null. grabbing marks the start
    // of a drag: it turns "dropped" into "grabbed" in the notes, and it rules out windows, which
    // may only be an end.
    struct Case {
        const char* json;
        bool withLook;
        bool grabbing;
        PlaceParse want;
    };
    // A table cell takes x from the column header and y from the row label: [40] at x 512 and [77]
    // at y 510 give 512,510. "col" is read before "column", so with both given 41 wins and x is
    // 612. For element parts, a blank "at" is passed over and "edge" is used, and "at" beside
    // plain coordinates changes nothing. Extra fields beside a window are listed in a fixed order,
    // not in the order written.
    const std::vector<Case> cases = {
        // Windows.
        {R"({"window":2})", true, false, ok(Target::point(w2), w2Note)},
        {R"({"window":"w1"})", true, false, PlaceParse{front}},
        {R"({"window":2,"x":5})", true, false, bad(R"(give the window alone, {"window":2}, without "x".)")},
        {R"({"window":2,"x":5,"id":3,"at":"top"})", true, false,
         bad(R"(give the window alone, {"window":2}, without "id" or "x" or "at".)")},
        {R"({"window":2})", true, true,
         bad(R"(a drag starts on a listed element, {"id":3}; only its end may be {"window":2}.)")},
        {R"({"window":"two"})", true, false,
         bad(R"("window" is a number from the Windows line: {"window":2} for w2.)")},
        {R"({"window":2})", false, false, bad(R"("window" needs the Windows line.)")},
        // Table cells.
        {R"({"col":40})", true, false,
         bad(R"(give both col and row: {"col": a column header's id, "row": a row label's id}.)")},
        {R"({"row":77})", true, false,
         bad(R"(give both col and row: {"col": a column header's id, "row": a row label's id}.)")},
        {R"({"column":40,"row":77})", false, false, bad("col and row need the element list.")},
        {R"({"col":"x","row":77})", false, false, bad("col and row must be element ids from the list.")},
        {R"({"col":40,"row":[1,2]})", true, false, bad("col and row must be element ids from the list.")},
        {R"({"col":99,"row":77})", true, false, bad("there is no element 99 on screen.")},
        {R"({"col":40,"row":98})", true, false, bad("there is no element 98 on screen.")},
        {R"({"column":40,"row":"[77]"})", true, false,
         ok(pt(512, 510), R"(dropped at 512,510 (x of [40] "Date", y of [77] "Invoice 12"))")},
        {R"({"col":41,"column":40,"row":77})", true, true,
         ok(pt(612, 510), R"(grabbed at 612,510 (x of [41] "Size", y of [77] "Invoice 12"))")},
        // Parts of an element.
        {R"({"id":12,"at":"Top"})", true, false, ok(pt(140, 203), R"(dropped [12] "Save" at its top (140,203))")},
        {R"({"id":50,"at":"top"})", true, false, ok(pt(14, 11), R"(dropped [50] "Tiny" at its top (14,11))")},
        {R"({"id":12,"edge":"bottom"})", true, true,
         ok(pt(140, 217), R"(grabbed [12] "Save" at its bottom (140,217))")},
        {R"({"id":12,"grab":"left"})", true, false, ok(pt(103, 210), R"(dropped [12] "Save" at its left (103,210))")},
        {R"({"element":12,"part":"RIGHT"})", true, false,
         ok(pt(177, 210), R"(dropped [12] "Save" at its right (177,210))")},
        {R"({"id":12,"at":"middle"})", true, false, ok(pt(140, 210), R"(dropped [12] "Save" at its centre (140,210))")},
        {R"({"id":12,"at":"corner"})", true, false, bad(R"("at" must be top, bottom, left, right or centre.)")},
        {R"({"id":12,"at":"  ","edge":"top"})", true, false,
         ok(pt(140, 203), R"(dropped [12] "Save" at its top (140,203))")},
        {R"({"id":"Save","at":"top"})", true, false, bad(R"("id" must be an element id from the list.)")},
        {R"({"id":12,"at":"top"})", false, false, bad(R"("at" needs the element list.)")},
        {R"({"id":99,"at":"top"})", true, false, bad("there is no element 99 on screen.")},
        {R"({"x":10,"y":20,"at":"top"})", true, false, ok(pt(10, 20), "dropped at 10,20")},
        // Plain targets.
        {"12", true, false, ok(el(12), R"(dropped [12] "Save" at its centre (140,210))")},
        {"12", false, false, ok(el(12))},
        {"99", true, false, ok(el(99))},
        {R"("[100, 200]")", true, true, ok(pt(100, 200), "grabbed at 100,200")},
        {R"("[100, 200]")", false, true, ok(pt(100, 200))},
        {R"({"label":"Save"})", true, false, ok(Target::named("Save"))},
        {"{}", true, false, bad(R"(must be {"id":12} or {"x":100,"y":200}.)")},
        {"null", true, false, bad(R"(must be {"id":12} or {"x":100,"y":200}.)")},
        {R"("junk")", true, false, bad("\"junk\"" + kNotID + R"(, or give "x" and "y".)")},
    };
    for (const auto& c : cases) {
        // Without a look, windows, cells and element parts are refused because each needs a list
        // to work from. Plain targets still pass, only without a note. Element 99 also passes as a
        // plain id with no note, although naming a part of it is refused, since a part needs the
        // element's frame.
        const auto got = ActionCodec::place(Json::parse(c.json), c.withLook ? &o : nullptr, c.grabbing);
        EXPECT_EQ(got, c.want) << c.json << (c.withLook ? " with a look" : "") << (c.grabbing ? " grabbing" : "")
                               << "\ngot " << show(got) << "\nwant " << show(c.want);
    }
}

TEST(ActionCodecPlaces, DragEndsOnWindows) {
    const Observation o = look();
    // The refusal carries two texts, message and person, and the checks below follow each of them
    // through the full parser.
    const auto front = std::get<ToviCore::DropRefusal>(ToviCore::WindowDrop::point(1, o));
    auto refused = ActionCodec::parse(R"({"do":"drag","from":{"id":12},"to":{"window":1}})", &o);
    // These two are asserts because the lines after them index the list and dereference the issue.
    ASSERT_EQ(refused.size(), 1u);
    ASSERT_TRUE(issueOf(refused[0]));
    // The parser puts the action's number, its verb and the field in front of the message, but
    // hands the person text on without any prefix.
    EXPECT_EQ(issueOf(refused[0])->message, "Action 1 (drag): \"to\": " + front.message);
    EXPECT_EQ(issueOf(refused[0])->person, front.person);
    // Guards the comparison above it: two empty texts would match and prove nothing.
    EXPECT_FALSE(front.person.empty());

    const Point w2 = std::get<Point>(ToviCore::WindowDrop::point(2, o));
    // In a finished drag the window has become a plain point, so whatever carries out the action
    // needs to know nothing about windows. The refusals name the field as it was written, "end" in
    // the last row, not the usual "to".
    runCases(
        {
            {R"({"do":"drag","from":{"id":12},"to":{"window":2}})", Action::Drag{el(12), Target::point(w2)}},
            {R"({"do":"drag","from":{"window":2},"to":{"id":7}})",
             R"(Action 1 (drag): "from": a drag starts on a listed element, {"id":3}; only its end may be {"window":2}.)"},
            {R"({"do":"drag","from":{"id":12},"end":{"window":2,"y":3}})",
             R"(Action 1 (drag): "end": give the window alone, {"window":2}, without "y".)"},
        },
        &o);
}

TEST(ActionCodecPlaces, DrawnShapes) {
    using ToviCore::StrokeGeometry::ellipse;
    using ToviCore::StrokeGeometry::rectangle;
    // The element ids in the shapes and the check against the screen edges both depend on this
    // look.
    const Observation o = look();
    // Starts in mid-sentence because the rows put the shape's name before it. "oval" is reported
    // as ellipse, yet its example is still the circle.
    const std::string circleNeeds =
        R"(needs "centre", e.g. {"do":"drag","shape":"circle","centre":{"x":640,"y":420},"radius":150}.)";
    // Either corner missing gives this same text, so the message does not say which one was left
    // out.
    const std::string cornersNeeded =
        R"(a rectangle needs two opposite corners as "from" and "to", e.g. {"do":"drag","shape":"rectangle","from":{"x":100,"y":100},"to":{"x":300,"y":200}}.)";
    // Sizes are brought down to radii: a diameter of 300 gives 150, and a width of 200 with a
    // height of 100 gives 100 and 50. "rx" and "ry" win over "radius", so 120 and 60 are used and
    // the 10 is ignored. An element stands for its centre, both as a middle and as a corner. A
    // radius must lie between 3 and 5000, which 2 and 5000.5 miss. A loose y of 4e5 is out of
    // range and counts as no centre at all, and a label is refused because a shape needs a
    // definite position.
    const std::vector<Case> cases = {
        {R"({"do":"drag","shape":"Circle","centre":{"x":640,"y":420},"radius":150})",
         strokeOf(ellipse({640, 420}, 150, 150))},
        {R"({"do":"drag","shape":"circle","center":[640,420],"diameter":300})",
         strokeOf(ellipse({640, 420}, 150, 150))},
        {R"({"do":"drag","shape":"circle","x":640,"y":420,"r":100})", strokeOf(ellipse({640, 420}, 100, 100))},
        {R"({"do":"drag","shape":"circle","at":{"id":12},"rx":40})", strokeOf(ellipse({140, 210}, 40, 40))},
        {R"({"do":"stroke","shape":"oval","middle":"640,420","width":200,"height":100})",
         strokeOf(ellipse({640, 420}, 100, 50))},
        {R"({"do":"stroke","shape":"ellipse","around":[640,420],"rx":120,"ry":60,"radius":10})",
         strokeOf(ellipse({640, 420}, 120, 60))},
        {R"({"do":"stroke","shape":"square","from":[100,100],"to":{"x":300,"y":200}})",
         strokeOf(rectangle({100, 100}, {300, 200}))},
        {R"({"do":"drag","shape":"box","topleft":{"id":12},"bottomright":{"id":7}})",
         strokeOf(rectangle({140, 210}, {412, 230}))},
        // Refusals, worded under the verb that asked.
        {R"({"do":"drag","shape":"star","r":5})",
         R"(Action 1 (drag): shape must be circle, ellipse or rectangle; got "star".)"},
        {R"({"do":"stroke","shape":"circle","centre":{"x":640,"y":420},"radius":2})",
         R"(Action 1 (stroke): "radius" must be from 3 to 5000 pixels; got 2.)"},
        {R"({"do":"drag","shape":"circle","centre":[640,420],"radius":5000.5})",
         R"(Action 1 (drag): "radius" must be from 3 to 5000 pixels; got 5000.5.)"},
        {R"({"do":"drag","shape":"circle","centre":[640,420]})",
         R"(Action 1 (drag): needs "radius" in screenshot pixels.)"},
        {R"({"do":"drag","shape":"oval","centre":[640,420],"rx":100})",
         R"(Action 1 (drag): needs "ry" in screenshot pixels.)"},
        {R"({"do":"drag","shape":"oval","centre":[640,420]})",
         R"(Action 1 (drag): needs "radius" in screenshot pixels.)"},
        {R"({"do":"drag","shape":"oval","centre":[640,420],"rx":1,"ry":2})",
         R"(Action 1 (drag): "rx" must be from 3 to 5000 pixels; got 1.)"},
        {R"({"do":"drag","shape":"circle","r":100})", "Action 1 (drag): a circle " + circleNeeds},
        {R"({"do":"drag","shape":"oval","x":1,"r":100})", "Action 1 (drag): a ellipse " + circleNeeds},
        {R"({"do":"drag","shape":"circle","x":640,"y":4e5,"r":100})", "Action 1 (drag): a circle " + circleNeeds},
        {R"({"do":"drag","shape":"circle","centre":{"see":"the clock"},"r":100})",
         R"(Action 1 (drag): "centre": a place named by see was not found; give x,y or an element id.)"},
        {R"({"do":"drag","shape":"circle","centre":{"Sight":"the clock"},"r":100})",
         R"(Action 1 (drag): "centre": a place named by see was not found; give x,y or an element id.)"},
        {R"({"do":"drag","shape":"circle","centre":{"id":99},"r":100})",
         R"(Action 1 (drag): "centre": there is no element 99 on the screen.)"},
        {R"({"do":"drag","shape":"circle","centre":"Save","r":100})",
         "Action 1 (drag): \"centre\": \"Save\"" + kNotID + R"(, or give "x" and "y".)"},
        {R"({"do":"drag","shape":"circle","centre":{"label":"Save"},"r":100})",
         R"(Action 1 (drag): "centre" must be {"x":300,"y":200} or {"id":3}.)"},
        {R"({"do":"drag","shape":"rect","to":[300,200]})", "Action 1 (drag): " + cornersNeeded},
        {R"({"do":"drag","shape":"rect","from":[300,200]})", "Action 1 (drag): " + cornersNeeded},
        {R"({"do":"drag","shape":"square","from":[100,100],"to":[101,300]})",
         "Action 1 (drag): the rectangle's corners must be at least 3 pixels apart both ways."},
        {R"({"do":"drag","shape":"rect","from":[100,100],"to":[300,1000]})",
         "Action 1 (drag): the shape goes off the screen (at 300,1000); make it smaller or move it."},
    };
    // All rows share the look. The one ending at 300,1000 is refused only because the screen's
    // size is known from it.
    runCases(cases, &o);

    // A circle that crosses the left edge names the first point outside.
    const auto points = ellipse({95, 400}, 100, 100);
    // The search runs in drawing order, because the refusal names the first point outside and not
    // the farthest.
    const auto outside = std::find_if(points.begin(), points.end(), [](const Point& p) { return p.x < 0; });
    // An assert, since the expected text below reads through this iterator, and the end iterator
    // must not be dereferenced.
    ASSERT_NE(outside, points.end());
    // Both checks use this same action, so the look is the only thing that can change the outcome.
    const std::string offLeft = R"({"do":"drag","shape":"circle","centre":[95,400],"r":100})";
    // The position in the message is rounded by clampInt, so the expected text has to be rounded
    // the same way. A point at x -0.4 would be named as 0 even though it lies outside.
    expectOne(offLeft,
              "Action 1 (drag): the shape goes off the screen (at " +
                  std::to_string(ActionCodec::clampInt(outside->x)) + "," +
                  std::to_string(ActionCodec::clampInt(outside->y)) + "); make it smaller or move it.",
              &o);
    // Without a look nothing is checked against the screen.
    expectOne(offLeft, strokeOf(points));
}
