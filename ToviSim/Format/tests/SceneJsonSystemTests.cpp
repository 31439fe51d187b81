/*
 * Reads the system part of JSON scenes and checks it three ways: a full settings object has to
 * equal a hand-built SystemSpec, a control node may name a setting to mirror, and a bad value has
 * to fail with an error that gives its JSON path.
 */
#include <gtest/gtest.h>

#include "ToviSim/Format/SceneJson.h"
#include "ToviSim/Format/tests/SceneErrors.h"

namespace ToviSim {
namespace {

TEST(SceneJsonSystem, AJsonSceneStartsTheSystemSettingsAndTheProgramTimes) {
    const Scene scene = sceneFromJson(R"({"system": {
        "brightness": 0.25, "mediaPlaying": true, "track": 3, "screenLocked": true, "doNotDisturb": true,
        "trash": ["old.txt"],
        "programTimes": [{"program": "/usr/bin/shortcuts", "arguments": ["run"], "seconds": 4},
                         {"program": "/usr/bin/osascript", "seconds": 0.5}]}})");
    // The whole struct is compared, so a field the reader drops or mixes up fails here. The second
    // program gives no arguments and must come back with an empty list.
    EXPECT_EQ(scene.system,
              (SystemSpec{.brightness = 0.25,
                          .mediaPlaying = true,
                          .track = 3,
                          .screenLocked = true,
                          .doNotDisturb = true,
                          .trash = {"old.txt"},
                          .programTimes = {{"/usr/bin/shortcuts", {"run"}, 4}, {"/usr/bin/osascript", {}, 0.5}}}));
    // With no system object the reader must leave the defaults.
    EXPECT_EQ(sceneFromJson("{}").system, SystemSpec{});
}

TEST(SceneJsonSystem, ControlsMayMirrorTheSystemSettings) {
    for (const char* setting : {"brightness", "mediaPlaying", "doNotDisturb"}) {
        const Scene scene =
            sceneFromJson(std::string(R"({"apps": [{"name": "A", "extras": [{"role": "AXSlider", "mirrors": ")") +
                          setting + R"("}]}]})");
        EXPECT_EQ(scene.apps.at(0).extras.at(0).mirrors, setting);
    }
}

TEST(SceneJsonSystem, SettingsOutOfTheirRangeOrMisspeltAreErrors) {
    // Some entries hold a path alone, which checks where the error is reported but not its reason.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"system": {"brightness": 1.5}})", "$.system.brightness: expected a brightness from 0 to 1"},
        {R"({"system": {"bright": 1}})", "$.system"},
        {R"({"system": {"trash": "old.txt"}})", "$.system.trash"},
        {R"({"system": {"programTimes": [{"seconds": 2}]}})", "$.system.programTimes[0]: missing \"program\""},
        {R"({"system": {"programTimes": [{"program": "/usr/bin/open", "seconds": -1}]}})",
         "$.system.programTimes[0].seconds: expected seconds of 0 or more"},
    };
    for (const auto& [json, message] : cases) Testing::expectSceneError(json, message);
}

}  // namespace
}  // namespace ToviSim
