/*
 * Drives drag targets declared in JSON, from a slider to the window's own corner, and then reads
 * three malformed scenes that must throw. The gestures go through the simulated person, in the
 * same coordinates as the frames. They share one desktop, so the button must be released before
 * the next gesture begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Format/SceneJson.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

void drag(SimDesktop& sim, Point from, Point to) {
    sim.person().press(from);
    sim.person().dragTo(to);
    sim.person().release(to);
}

// A JSON scene declares a stepped slider, a reorderable list, a canvas, a
// hold and a window's smallest size; the world answers them as a built one.
TEST(SceneJsonDrags, DragTargetsDeclaredInJsonWork) {
    const Scene scene = sceneFromJson(R"({"apps": [{"name": "Board", "key": "board", "frontmost": true,
        "windows": [{"key": "w", "title": "Board", "frame": [100, 100, 600, 400], "minSize": [400, 300], "children": [
          {"role": "AXSlider", "key": "zoom", "value": 0, "min": 0, "max": 10, "step": 5, "frame": [120, 140, 200, 20]},
          {"role": "AXList", "key": "tasks", "reorderable": true, "frame": [400, 140, 200, 48], "children": [
            {"role": "AXRow", "key": "one", "frame": [400, 140, 200, 24]},
            {"role": "AXRow", "key": "two", "frame": [400, 164, 200, 24]}]},
          {"role": "AXGroup", "key": "canvas", "canvas": true, "frame": [120, 300, 200, 100]},
          {"role": "AXButton", "key": "more", "holdDelay": 0.2, "frame": [400, 300, 80, 24],
           "on": {"hold": [{"do": "setValue", "target": "more", "value": "held"}]}},
          {"role": "AXTextArea", "key": "body", "drops": "attach", "frame": [120, 420, 200, 60]}]}]}]})");
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    // The 5.5 comes from (230 - 120) / 200 of the range 0 to 10.
    drag(sim, {120, 150}, {230, 150});  // 5.5 steps to 5
    EXPECT_EQ(*sim.element("zoom")->value->number(), 5);
    // The press lands in row `one` (y 140 to 164) and the release in row `two` (164 to 188), so
    // `one` takes the second place at y 164.
    drag(sim, {450, 152}, {450, 180});
    EXPECT_EQ(sim.element("one")->frame->origin.y, 164);
    drag(sim, {130, 310}, {150, 330});
    EXPECT_EQ(sim.strokes("canvas").size(), 1u);
    sim.person().press({420, 310});
    // The hold effect fires while the button is still down, once 0.2 has passed, so the value is
    // checked before the release.
    clock.advance(0.2);
    EXPECT_EQ(*sim.element("more")->value->as<std::string>(), "held");
    sim.person().release({420, 310});
    // The window's corner is at 700, 500, so the press is 2 points inside it; following the
    // pointer freely would leave about 200 × 200.
    drag(sim, {698, 498}, {300, 300});  // the corner, far in: no smaller than 400 × 300
    EXPECT_EQ(sim.window("w")->frame, makeRect(100, 100, 400, 300));
    for (const char* bad :
         {R"({"apps": [{"name": "A", "windows": [{"children": [{"role": "AXGroup", "drops": "eat"}]}]}]})",
          R"({"apps": [{"name": "A", "windows": [{"minSize": [1], "children": []}]}]})",
          R"({"apps": [{"name": "A", "windows": [{"children": [{"role": "AXSlider", "step": "1"}]}]}]})"})
        EXPECT_THROW((void)sceneFromJson(bad), SceneError) << bad;
}

}  // namespace
}  // namespace ToviSim
