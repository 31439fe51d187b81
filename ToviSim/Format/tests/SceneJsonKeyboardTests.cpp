/*
 * Reads `holdsKeyboard` from a window in a JSON scene; no desktop is run, so only the parsed value
 * is checked.
 */
#include <gtest/gtest.h>

#include "ToviSim/Format/SceneJson.h"

namespace ToviSim {
namespace {

TEST(SimKeyboardHolder, AJsonSceneDeclaresTheWindowHoldingTheKeyboard) {
    const Scene scene = sceneFromJson(R"({"apps": [
        {"name": "Browser", "key": "browser", "frontmost": true,
         "windows": [{"key": "browser.window", "title": "Browser"}]},
        {"name": "Launcher", "key": "launcher", "policy": "accessory",
         "windows": [{"key": "launcher.panel", "title": "Launcher", "layer": 8, "holdsKeyboard": true}]}]})");
    // Ends the test here on a wrong count, since the lines below index both apps.
    ASSERT_EQ(scene.apps.size(), 2u);
    // Left out of the JSON, the flag is false.
    EXPECT_FALSE(scene.apps[0].windows[0].holdsKeyboard);
    EXPECT_TRUE(scene.apps[1].windows[0].holdsKeyboard);
    EXPECT_THROW((void)sceneFromJson(R"({"apps": [{"name": "A", "windows": [{"holdsKeyboard": 1}]}]})"), SceneError);
}

}  // namespace
}  // namespace ToviSim
