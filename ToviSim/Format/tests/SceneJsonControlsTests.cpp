/*
 * Checks that controls written in JSON behave once a `SimDesktop` runs them, not merely that they
 * parse. Every test reads a scene, builds the desktop over a `ManualClock` and drives it through
 * the accessibility interface, the simulated person or raw mouse events, finding elements by the
 * keys given in the JSON. Two of the tests end with a scene that must be refused, which needs no
 * desktop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Format/SceneJson.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

// A JSON scene declares a pop-up's options as its menu, an outline's rows by
// level, and what hovering shows; the world answers them as a built one.
TEST(SceneJsonControls, APopUpAnOutlineAndAHoverDeclaredInJsonWork) {
    const Scene scene = sceneFromJson(R"({"cursor": [50, 50], "apps": [{"name": "Controls", "key": "controls",
        "frontmost": true, "windows": [{"key": "w", "title": "Controls", "frame": [100, 100, 600, 400], "children": [
          {"role": "AXPopUpButton", "key": "size", "value": "Medium", "frame": [120, 140, 160, 24], "children": [
            {"role": "AXMenu", "hidden": true, "children": [{"role": "AXMenuItem", "key": "small", "title": "Small"},
                                                           {"role": "AXMenuItem", "title": "Medium"}]}]},
          {"role": "AXOutline", "key": "files", "frame": [120, 180, 300, 100], "children": [
            {"role": "AXRow", "key": "folder", "disclosing": false, "disclosureLevel": 0, "frame": [124, 184, 292, 22]},
            {"role": "AXRow", "key": "inner", "disclosureLevel": 1, "frame": [124, 208, 292, 22]}]},
          {"role": "AXButton", "key": "help", "frame": [450, 320, 24, 24],
           "on": {"hover": [{"do": "show", "target": "tip", "after": 1}], "unhover": [{"do": "hide", "target": "tip"}]}},
          {"role": "AXHelpTag", "key": "tip", "value": "Shows help", "hidden": true, "frame": [460, 348, 120, 20]}]}]}]})");
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    auto& ax = sim.desktop()->accessibility();

    // The pop-up is pressed first because its menu is declared hidden; pressing the item then
    // changes the value from Medium to the item's title, Small.
    ASSERT_EQ(ax.performAction(sim.axElement("size"), AXAction::press), AXErrors::success);
    ASSERT_EQ(ax.performAction(sim.axElement("small"), AXAction::press), AXErrors::success);
    EXPECT_EQ(*sim.element("size")->value->as<std::string>(), "Small");

    // Nothing marks `inner` as hidden in the JSON: it is out of sight because it lies at level 1
    // below a level 0 row whose `disclosing` is false.
    EXPECT_FALSE(sim.element("inner")->shown);
    // The scene declares no `folder.triangle`; the desktop supplies that key for the row `folder`,
    // and pressing it discloses the row beneath.
    ASSERT_EQ(ax.performAction(sim.axElement("folder.triangle"), AXAction::press), AXErrors::success);
    EXPECT_TRUE(sim.element("inner")->shown);

    // The point is the centre of the help button (450 + 12, 320 + 12) and lies above the tip's own
    // frame. The `show` effect waits for its `after`, hence the advance by 1; the `hide` effect
    // has no `after` and takes hold without one.
    sim.person().moveMouse(Point{462, 332});
    clock.advance(1);
    EXPECT_TRUE(sim.element("tip")->shown);
    sim.person().moveMouse(Point{50, 50});
    EXPECT_FALSE(sim.element("tip")->shown);
    EXPECT_THROW((void)sceneFromJson(R"({"apps": [{"name": "A", "windows": [{"children": [
        {"role": "AXButton", "on": {"hover": [{"do": "reveal", "target": "tip"}]}}]}]}]})"),
                 SceneError);
}

// A field may lack actions its role has: the confirm action of a search
// field that acts on Return alone is neither listed nor performed.
TEST(SceneJsonControls, AFieldWithoutItsRolesConfirmAction) {
    const Scene scene = sceneFromJson(R"({"apps": [{"name": "Find", "key": "find", "frontmost": true,
        "windows": [{"key": "w", "title": "Find", "frame": [100, 100, 600, 400], "children": [
          {"role": "AXTextField", "subrole": "AXSearchField", "key": "plain", "frame": [120, 140, 200, 24]},
          {"role": "AXTextField", "subrole": "AXSearchField", "key": "bare", "withoutActions": ["AXConfirm"],
           "frame": [120, 180, 200, 24]}]}]}]})");
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    auto& ax = sim.desktop()->accessibility();
    const auto offers = [&](const std::string& key) {
        // A failed copy also counts as not offered, so the check on `plain` is what shows that the
        // query itself works for such a field.
        const auto names = ax.copyActionNames(sim.axElement(key));
        return names.ok() &&
               std::find(names.value->begin(), names.value->end(), AXAction::confirm) != names.value->end();
    };
    EXPECT_TRUE(offers("plain"));
    EXPECT_FALSE(offers("bare"));
    EXPECT_EQ(ax.performAction(sim.axElement("bare"), AXAction::confirm), AXErrors::actionUnsupported);
    EXPECT_THROW((void)sceneFromJson(R"({"apps": [{"name": "A", "windows": [{"children": [
        {"role": "AXTextField", "withoutActions": "AXConfirm"}]}]}]})"),
                 SceneError);
}

// An app that reads only the session's stream drops the mouse events
// posted to it alone; the same events at the HID tap reach it.
TEST(SceneJsonControls, AnAppThatIgnoresPostedMouseEvents) {
    const Scene scene = sceneFromJson(R"({"apps": [{"name": "Game", "key": "game", "frontmost": true,
        "faults": {"ignoresPostedMouse": true},
        "windows": [{"key": "w", "title": "Game", "frame": [100, 100, 600, 400], "children": [
          {"role": "AXSlider", "key": "speed", "value": 0, "min": 0, "max": 10, "frame": [120, 140, 200, 20]}]}]}]})");
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    Events& events = sim.desktop()->events();
    // The button goes down at the slider's left edge, x 120, and up at 220, half of its width of
    // 200, so a drag that arrives sets 10 × 100 / 200 = 5.
    const auto drag = [&](const std::function<void(const Event&)>& post) {
        for (const auto& [type, x] : std::vector<std::pair<std::uint32_t, double>>{
                 {EventType::leftMouseDown, 120}, {EventType::leftMouseDragged, 220}, {EventType::leftMouseUp, 220}}) {
            Event e = makeMouseEvent(nullptr, type, Point{x, 150}, MouseButton::left);
            e.setIntegerField(EventField::mouseEventClickState, 1);
            post(e);
        }
    };
    // The post to the process must come first, while the value is still 0; after the HID drag it
    // would already be 5 and could not show that these events were dropped.
    drag([&](const Event& e) { events.postToPid(*sim.pidOf("game"), e); });
    EXPECT_EQ(sim.element("speed")->value->number(), 0) << "posted to the app";
    drag([&](const Event& e) { events.post(EventTapLocation::hid, e); });
    EXPECT_EQ(sim.element("speed")->value->number(), 5) << "at the HID tap";
}

}  // namespace
}  // namespace ToviSim
