/*
 * Reads activation faults from JSON scenes, then runs one scene to show them acting. The first
 * test checks the parsed `AppFaults`, builds a `SimDesktop` from the same scene and asks the
 * workspace to bring the second app forward, with a manual clock deciding when the delayed request
 * lands. The second test holds malformed faults that must throw `SceneError`.
 */
#include <gtest/gtest.h>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Format/SceneJson.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

// A JSON scene's app refuses activation one way and takes it late another.
TEST(SceneJsonActivation, AnAppRefusesOneWayAndComesLateAnother) {
    const Scene scene = sceneFromJson(R"({"apps": [
        {"key": "front", "name": "Notes", "bundleID": "com.apple.Notes", "frontmost": true,
         "windows": [{"title": "Notes"}]},
        {"key": "calc", "name": "Calculator", "bundleID": "com.apple.calculator", "windows": [{"title": "Calculator"}],
         "faults": {"refusedActivations": ["activate", "dock"], "activationDelays": {"openApplication": 0.5},
                    "ignoresReopen": true}}]})");
    const AppFaults& faults = scene.apps.at(1).faults;
    EXPECT_EQ(faults.refusedActivations, (std::set<std::string>{"activate", "dock"}));
    EXPECT_EQ(faults.activationDelays, (std::map<std::string, double>{{"openApplication", 0.5}}));
    EXPECT_TRUE(faults.ignoresReopen);

    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    auto& workspace = sim.desktop()->workspace();
    const pid_t32 calc = *sim.pidOf("calc");
    // The refusal is silent: `activate` still returns true, so the frontmost pid has to be
    // compared to see that nothing moved.
    EXPECT_TRUE(workspace.activate(calc, 0));
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("front"));
    workspace.openApplication("/Applications/Calculator.app", {}, nullptr);
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("front"));
    // The delay of 0.5 runs on the manual clock, so Notes stays in front until this advance
    // reaches it.
    clock.advance(0.5);
    EXPECT_EQ(sim.frontmostPid(), calc);
}

TEST(SceneJsonActivation, UnknownWaysAndBadDelaysAreErrors) {
    // The names `activate` and `dock` are valid ways, so the entries using them fail by shape or
    // by the negative delay alone.
    for (const char* text : {R"({"apps": [{"name": "A", "faults": {"refusedActivations": ["teleport"]}}]})",
                             R"({"apps": [{"name": "A", "faults": {"refusedActivations": "activate"}}]})",
                             R"({"apps": [{"name": "A", "faults": {"activationDelays": {"dock": -1}}}]})",
                             R"({"apps": [{"name": "A", "faults": {"activationDelays": {"nowhere": 1}}}]})",
                             R"({"apps": [{"name": "A", "faults": {"activationDelays": [1]}}]})"})
        EXPECT_THROW((void)sceneFromJson(text), SceneError) << text;
}

}  // namespace
}  // namespace ToviSim
