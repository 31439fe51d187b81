/*
 * Plays strokes, a held button and a held key into simulated desktops and checks what is kept or
 * shown. Each test has its own clock and desktop, so nothing carries over between tests. Within
 * the canvas test strokes add up, and each comparison covers the whole list so far. For the button
 * and the key, the outcome depends on how far the clock is advanced between press and release.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim::Library {
namespace {

// Freeform's canvas keeps each stroke as it was drawn: by hand, at the HID
// tap and posted to the app, with any button and the modifiers held.
TEST(LibraryCanvas, EachStrokeKeepsThePathDrawn) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, named("canvas"));
    const pid_t32 freeform = *sim.pidOf("freeform");
    Events& events = sim.desktop()->events();
    struct Case {
        const char* what;
        std::vector<Point> path;
        MouseButton button;
        std::uint64_t flags;
        bool toProcess;
    };
    // A path needs at least two points, one for the press and one for the release; a single point
    // would send a press with no release. The click therefore names the same point twice.
    const std::vector<Case> cases = {
        {"a line", {{300, 300}, {350, 320}, {400, 340}}, MouseButton::left, 0, false},
        {"a closed triangle", {{500, 400}, {600, 400}, {550, 300}, {500, 400}}, MouseButton::left, 0, false},
        {"a click: its press and release", {{700, 500}, {700, 500}}, MouseButton::left, 0, false},
        {"posted to the app", {{320, 600}, {420, 650}}, MouseButton::left, 0, true},
        {"with Shift, the right button", {{800, 300}, {820, 330}}, MouseButton::right, EventFlags::shift, false},
    };
    std::vector<Stroke> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool right = c.button == MouseButton::right;
        for (std::size_t i = 0; i < c.path.size(); ++i) {
            // The first point presses, the last releases and those between drag. The closed
            // triangle's four points become down, dragged, dragged, up.
            const std::uint32_t type = i == 0 ? (right ? EventType::rightMouseDown : EventType::leftMouseDown)
                                       : i + 1 == c.path.size()
                                           ? (right ? EventType::rightMouseUp : EventType::leftMouseUp)
                                           : (right ? EventType::rightMouseDragged : EventType::leftMouseDragged);
            Event e = makeMouseEvent(nullptr, type, c.path[i], c.button);
            // Set on each event of the stroke, the release included, since makeMouseEvent is given
            // no modifiers.
            e.flags = c.flags;
            e.setIntegerField(EventField::mouseEventClickState, 1);
            if (c.toProcess) {
                events.postToPid(freeform, e);
            } else {
                events.post(EventTapLocation::hid, e);
            }
        }
        expected.push_back(Stroke{.points = c.path, .button = c.button, .flags = c.flags});
        EXPECT_EQ(sim.strokes("freeform.canvas"), expected);
    }
    // The person's own strokes are kept too.
    sim.person().press({300, 700});
    sim.person().dragTo({310, 705});
    sim.person().release({320, 710});
    // Button and flags are left at Stroke's defaults, which have to equal what the person's plain
    // press records.
    expected.push_back(Stroke{.points = {{300, 700}, {310, 705}, {320, 710}}});
    EXPECT_EQ(sim.strokes("freeform.canvas"), expected);
    EXPECT_TRUE(sim.strokes("freeform.pen").empty()) << "only canvases keep strokes";
}

// Safari's Back button held down shows the pages before this one; clicked, it shows nothing.
TEST(LibraryHold, SafarisBackButtonHeldShowsItsHistory) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, named("browser"));
    const Point back = sim.element("safari.back")->frame->center();
    sim.person().click(back);
    // Waiting a full second after the click shows that the press it began with no longer counts as
    // a hold once released.
    clock.advance(1);
    EXPECT_FALSE(sim.element("safari.back.history.leaves")->shown);
    sim.person().press(back);
    clock.advance(0.49);
    EXPECT_FALSE(sim.element("safari.back.history.leaves")->shown);
    // Takes the hold from 0.49 to 0.51 seconds, so the menu must appear between those two.
    clock.advance(0.02);
    EXPECT_TRUE(sim.element("safari.back.history.leaves")->shown);
    sim.person().release(back);
    EXPECT_TRUE(sim.element("safari.back.history.shop")->shown) << "the release closed the menu";
    const Rect item = *sim.element("safari.back.history.leaves")->frame;
    EXPECT_GE(item.minY(), sim.element("safari.back")->frame->maxY()) << "the menu hangs below the button";
}

// The person's held key comes back as key downs marked as repeats, on the
// clock at the preferences' times, seen by the record as the person's.
TEST(LibraryHeldKeys, RepeatsAreRecordedAtTheirTimes) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, named("editor"));
    // Both preferences are set before the key goes down. The times expected below make one unit 15
    // ms: 20 gives the first repeat after 300 ms, and 5 gives 75 ms between repeats.
    ASSERT_TRUE(sim.desktop()->preferences().setValue(PreferencesKey::initialKeyRepeat, PlistValue(std::int64_t{20}),
                                                      PreferencesDomain::global));
    ASSERT_TRUE(sim.desktop()->preferences().setValue(PreferencesKey::keyRepeat, PlistValue(std::int64_t{5}),
                                                      PreferencesDomain::global));
    const std::string before = std::get<std::string>(sim.element("textedit.body")->value->value);
    sim.clearEvents();
    sim.person().keyDown(7);  // x
    // Half a second leaves room for repeats at 0.3, 0.375 and 0.45; the next would be due at
    // 0.525, after the key is up.
    clock.advance(0.5);
    sim.person().keyUp(7);
    std::vector<double> repeats;
    for (const PostedEvent& e : sim.postedEvents())
        if (e.event.type == EventType::keyDown && e.event.integerField(EventField::keyboardEventAutorepeat) == 1) {
            EXPECT_TRUE(e.byPerson);
            EXPECT_EQ(e.event.keyCode(), 7);
            repeats.push_back(e.time);
        }
    // Fatal on a wrong count, because the lines below index the vector.
    ASSERT_EQ(repeats.size(), 3u);  // 300, 375 and 450 ms after the press
    EXPECT_NEAR(repeats[0], 0.3, 1e-9);
    EXPECT_NEAR(repeats[1], 0.375, 1e-9);
    EXPECT_NEAR(repeats[2], 0.45, 1e-9);
    // Four letters: one from the press itself and three from the repeats.
    EXPECT_EQ(std::get<std::string>(sim.element("textedit.body")->value->value), before + "xxxx");
}

}  // namespace
}  // namespace ToviSim::Library
