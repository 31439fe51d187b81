/*
 * Checks the JSON scene reader from both ends. Good scenes, one from a data file and one from
 * inline text, are handed to a SimDesktop on a manual clock and driven through accessibility
 * actions and key events, so the effects written in the JSON have to work as well as parse. Bad
 * scenes must raise a SceneError whose message names the place, and very deep nesting must raise
 * one too.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Format/SceneJson.h"
#include "ToviSim/Format/tests/SceneErrors.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

// TOVI_SOURCE_ROOT is a string the build has to define; with an absolute root the scene loads from
// whatever folder the test runs in.
const std::string kNotes = std::string(TOVI_SOURCE_ROOT) + "/ToviSim/Format/tests/data/notes.json";

TEST(SceneJson, AFileSceneRunsLikeABuiltOne) {
    Scene scene = loadScene(kNotes);
    ASSERT_EQ(scene.displays.size(), 2u);
    EXPECT_FALSE(scene.displays[1].main);
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    auto& ax = sim.desktop()->accessibility();
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("notes"));
    EXPECT_EQ(*ax.copyAttributeValue(sim.axElement("notes.pin"), AXAttr::value).value->number(), 0);

    ax.performAction(sim.axElement("notes.done"), AXAction::press);
    EXPECT_EQ(*sim.element("notes.body")->value->as<std::string>(), "milk, eggs");
    EXPECT_FALSE(sim.window("notes.saved")->onScreen);
    // Time moves only when the test advances the clock, so the dialog's delay is checked without
    // waiting: off screen right after the press, on screen by half a second.
    clock.advance(0.5);
    EXPECT_TRUE(sim.window("notes.saved")->onScreen);

    // ⌘B on the German layout: B sits on key 11 there as on US.
    for (bool down : {true, false}) {
        // Down first, then up, both with the Command flag set on the event itself; no Command key
        // press is posted separately.
        Event e = makeKeyboardEvent(nullptr, 11, down);
        e.flags = EventFlags::command;
        sim.desktop()->events().post(EventTapLocation::hid, e);
    }
    EXPECT_EQ(sim.window("notes.window")->title, "Shopping (bold)");
    // The German layout types z on the key US calls y, into the note once its window is key again
    // (the dialog that opened over it took the keys).
    ASSERT_EQ(ax.performAction(sim.axElement("notes.window"), AXAction::raise), AXErrors::success);
    sim.person().pressKey(16);
    EXPECT_EQ(*sim.element("notes.body")->value->as<std::string>(), "milk, eggsz");

    auto board = sim.desktop()->pasteboards().general();
    EXPECT_EQ(board->string(), "copied earlier");
    EXPECT_EQ(board->data(0, PasteboardType::png), std::string("\x89PNG\r\n", 6));
    EXPECT_EQ(sim.desktop()->preferences().copyValue("KeyRepeat", "NSGlobalDomain"), PlistValue(2));
    // Fails as already taken only if the scene claimed this key and modifiers first.
    EXPECT_EQ(sim.desktop()->hotKeys().registerHotKey(49, 4096, {1, 1}).status, HotKeyStatus::eventHotKeyExistsErr);
    EXPECT_EQ(sim.desktop()->permissions().determinePermissionToAutomate("com.apple.systemevents", false),
              AutomationStatus::wouldRequireUserConsent);
    auto dock = sim.desktop()->preferences().copyValue("persistent-apps", "com.apple.dock");
    // Stops the test on a missing or non-array value, before the pointer below is dereferenced.
    ASSERT_TRUE(dock && dock->as<PlistArray>());
    EXPECT_EQ(dock->as<PlistArray>()->size(), 2u);  // Finder is not a kept tile
}

TEST(SceneJson, MalformedScenesNameThePlace) {
    struct Case {
        std::string text;
        std::string message;
    };
    // In the first case the third line is four spaces and then {"name": "A",}: the comma is at
    // column 17 and the error at column 18, on the brace found where a key should be. Two cases
    // are about numbers: 1e30 is a valid double but far too large for a pid, and 1e999 is beyond a
    // double's range, so it fails as unreadable JSON with no path.
    const std::vector<Case> cases = {
        {"{\n  \"apps\": [\n    {\"name\": \"A\",}\n  ]\n}", "s.json: line 3, column 18: not JSON"},
        {"[]", "s.json: $: expected an object"},
        {R"({"apps": [{"name": "A", "windows": [{"titel": "x"}]}]})",
         "s.json: $.apps[0].windows[0]: unknown key \"titel\""},
        {R"({"apps": [{"name": "A", "windows": [{"frame": [1, 2, 3]}]}]})",
         "$.apps[0].windows[0].frame: expected an array of 4 numbers"},
        {R"({"apps": [{"name": "A", "windows": [{"children": [{"title": "no role"}]}]}]})",
         "$.apps[0].windows[0].children[0]: missing \"role\""},
        {R"({"apps": [{"name": "A", "extras": [{"role": "AXButton", "on": {"press": [{"do": "explode"}]}}]}]})",
         "$.apps[0].extras[0].on.press[0].do: unknown effect \"explode\""},
        {R"({"apps": [{"name": "A", "extras": [{"role": "AXButton", "on": {"press": [{"do": "edit", "text": "yank"}]}}]}]})",
         "$.apps[0].extras[0].on.press[0].text: unknown edit command \"yank\""},
        {R"({"apps": [{"name": "A", "policy": "sometimes"}]})", "$.apps[0].policy: expected regular"},
        {R"({"apps": [{"name": "A", "extras": [{"role": "AXSlider", "mirrors": "screenSaver"}]}]})",
         "$.apps[0].extras[0].mirrors: expected \"outputVolume\""},
        {R"({"apps": [{"name": "A", "pid": 1e30}]})", "$.apps[0].pid: expected a whole number"},
        {R"({"audio": {"volume": 3}})", "$.audio.volume: expected a volume from 0 to 1"},
        {R"({"preferences": {"d": {"k": null}}})", "$.preferences.d.k: null is not a property-list value"},
        {R"({"inputSource": "com.apple.keylayout.Klingon"})", "$.inputSource: expected com.apple.keylayout.US"},
        {R"({"cursor": [1e999, 0]})", "s.json: not readable JSON"},
    };
    for (const auto& c : cases) Testing::expectSceneError(c.text, c.message, "s.json");
    EXPECT_THROW((void)loadScene("/nonexistent/scene.json"), SceneError);
}

TEST(SceneJson, DeepNestingIsRefusedNotRecursedWithoutBound) {
    std::string nodes;
    // Builds 500 groups, one inside another, around a button, then closes each with ]} so that the
    // text is well-formed JSON and depth is the only reason to refuse it.
    for (int i = 0; i < 500; ++i) nodes += R"({"role": "AXGroup", "children": [)";
    nodes += R"({"role": "AXButton"})";
    for (int i = 0; i < 500; ++i) nodes += "]}";
    std::string text = R"({"apps": [{"name": "A", "extras": [)" + nodes + "]}]}";
    try {
        (void)sceneFromJson(text);
        FAIL();
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
    }
    // A hundred thousand opening brackets must end in an exception rather than exhaust the stack;
    // only the type is checked, not the message.
    std::string arrays(100000, '[');
    EXPECT_THROW((void)sceneFromJson(R"({"preferences": {"d": {"k": )" + arrays + "}}}"), SceneError);
}

}  // namespace
}  // namespace ToviSim

namespace ToviSim {
namespace {

// A window that starts full screen, and the window commands of a menu.
TEST(SceneJson, WindowsStartFullScreenAndMenusMinimizeAndZoomThem) {
    const std::string text = R"({"apps": [{"key": "viewer", "name": "Viewer", "frontmost": true,
        "menus": [{"title": "Window", "items": [
            {"role": "AXMenuItem", "key": "min", "title": "Minimize", "on": {"press": [{"do": "minimize"}]}},
            {"role": "AXMenuItem", "key": "zoom", "title": "Zoom", "on": {"press": [{"do": "zoom"}]}},
            {"role": "AXMenuItem", "key": "full", "title": "Enter Full Screen",
             "on": {"press": [{"do": "fullScreen", "target": "viewer.main"}]}}]}],
        "windows": [{"key": "viewer.main", "title": "Photo", "frame": [100, 100, 400, 300], "fullScreen": true}]}]})";
    Scene scene = sceneFromJson(text, "viewer.json");
    ASSERT_TRUE(scene.apps[0].windows[0].fullScreen);
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    auto& ax = sim.desktop()->accessibility();
    // The frame is 1440 by 900 while full screen lasts, and the one from the JSON is kept for the
    // way back.
    EXPECT_EQ(sim.window("viewer.main")->frame, makeRect(0, 0, 1440, 900));
    // The same command leaves full screen when the window is in it, and the frame returns to 100,
    // 100, 400, 300.
    ASSERT_EQ(ax.performAction(sim.axElement("full"), AXAction::press), AXErrors::success);
    EXPECT_EQ(sim.window("viewer.main")->frame, makeRect(100, 100, 400, 300));
    ASSERT_EQ(ax.performAction(sim.axElement("zoom"), AXAction::press), AXErrors::success);
    // Zoom runs from y 25 to 830, so unlike full screen it leaves 25 free at the top and 70 at the
    // bottom.
    EXPECT_EQ(sim.window("viewer.main")->frame, makeRect(0, 25, 1440, 805));
    ASSERT_EQ(ax.performAction(sim.axElement("min"), AXAction::press), AXErrors::success);
    EXPECT_TRUE(sim.window("viewer.main")->minimized);
}

}  // namespace
}  // namespace ToviSim
