/*
 * Runs a scene against a real file: text goes from disk into the text area, is edited by simulated
 * typing and is written back by the menu shortcut, with the window title following the edited
 * state. The temporary folder serves as the scene's home and holds the file throughout. A second
 * test refuses document keys of the wrong shape.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Format/SceneJson.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

// A JSON scene names its home, the document types an app opens and the
// Save effect; its document shows the file and ⌘S writes it back.
TEST(SceneJsonDocuments, AJsonSceneEditsAndSavesAFileInItsHome) {
    ToviPlatform::Testing::TemporaryFolder home("json-home");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the desktop reads it.
    std::ofstream(home.path() / "plan.txt", std::ios::binary) << "one";
    const std::string url = "file://" + (home.path() / "plan.txt").string();
    // The raw string is cut twice to splice in the real paths; they go in unescaped and so must
    // hold no quote or backslash.
    const Scene scene =
        sceneFromJson(R"({"home": ")" + home.path().string() + R"(", "apps": [{
        "name": "TextEdit", "bundleID": "com.apple.TextEdit", "frontmost": true, "documentTypes": ["txt", "md"],
        "menus": [{"title": "File", "items": [{"role": "AXMenuItem", "title": "Save", "key": "save",
                   "shortcut": {"character": "s", "modifiers": 256}, "on": {"press": [{"do": "save"}]}}]}],
        "windows": [{"key": "doc", "title": "plan.txt", "document": ")" +
                      url + R"(", "children": [{"role": "AXTextArea", "key": "body", "focused": true}]}]}]})");
    EXPECT_EQ(scene.home, home.path().string());
    EXPECT_EQ(scene.apps.at(0).documentTypes, (std::vector<std::string>{"txt", "md"}));

    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    // The text area has no `value` in the JSON, so `one` comes from the document.
    EXPECT_EQ(sim.element("body")->value, AttributeValue(std::string("one")));
    sim.person().type(", two");
    EXPECT_EQ(sim.window("doc")->title, "plan.txt — Edited");
    sim.person().pressKey(1, EventFlags::command);
    std::ifstream in(home.path() / "plan.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one, two");
    EXPECT_EQ(sim.window("doc")->title, "plan.txt");
}

TEST(SceneJsonDocuments, DocumentKeysOfTheWrongShapeAreErrors) {
    for (const char* text : {R"({"home": 3})", R"({"apps": [{"name": "A", "documentTypes": "txt"}]})"})
        EXPECT_THROW((void)sceneFromJson(text), SceneError) << text;
}

}  // namespace
}  // namespace ToviSim
