#include <gtest/gtest.h>

#include <string>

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

    ASSERT_EQ(ax.performAction(sim.axElement("size"), AXAction::press), AXErrors::success);
    ASSERT_EQ(ax.performAction(sim.axElement("small"), AXAction::press), AXErrors::success);
    EXPECT_EQ(*sim.element("size")->value->as<std::string>(), "Small");

    EXPECT_FALSE(sim.element("inner")->shown);
    ASSERT_EQ(ax.performAction(sim.axElement("folder.triangle"), AXAction::press), AXErrors::success);
    EXPECT_TRUE(sim.element("inner")->shown);

    sim.person().moveMouse(Point{462, 332});
    clock.advance(1);
    EXPECT_TRUE(sim.element("tip")->shown);
    sim.person().moveMouse(Point{50, 50});
    EXPECT_FALSE(sim.element("tip")->shown);
    EXPECT_THROW((void)sceneFromJson(R"({"apps": [{"name": "A", "windows": [{"children": [
        {"role": "AXButton", "on": {"hover": [{"do": "reveal", "target": "tip"}]}}]}]}]})"),
                 SceneError);
}

}  // namespace
}  // namespace ToviSim
