/*
 * Checks where typed keys go when a launcher panel is open over a browser: the panel has the
 * keyboard focus while the browser remains the frontmost app. Focus is read through accessibility,
 * from the system-wide element and from each app, and a click into the page moves it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim::Library {
namespace {

class LibraryKeyboard : public ::testing::Test {
protected:
    // Called while sim is being initialized, so it must not touch sim or the helpers that use it.
    Scene withLauncher() {
        Scene scene = named("browser");
        addLauncher(scene);
        return scene;
    }
    Accessibility& ax() { return sim.desktop()->accessibility(); }
    std::string value(const std::string& key) {
        auto e = sim.element(key);
        return e && e->value && e->value->as<std::string>() ? *e->value->as<std::string>() : "<none>";
    }
    Element read(const Element& e, std::string_view attribute) {
        auto v = ax().copyAttributeValue(e, attribute);
        return v.ok() && v.value && v.value->as<Element>() ? *v.value->as<Element>() : Element{};
    }

    ToviTesting::ManualClock clock;
    SimDesktop sim{clock, withLauncher()};
};

TEST_F(LibraryKeyboard, TypingGoesToSpotlightWhileSafariStaysInFront) {
    // Kept from before the typing, to show that no letter reaches the address field.
    const std::string address = value("safari.address");
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("safari"));
    EXPECT_EQ(read(ax().systemWideElement(), AXAttr::focusedApplication), sim.axElement("spotlight"));
    EXPECT_EQ(read(ax().systemWideElement(), AXAttr::focusedUIElement), sim.axElement("spotlight.query"));
    EXPECT_EQ(read(sim.axElement("safari"), AXAttr::focusedWindow), sim.axElement("safari.window"));
    // Each app keeps a focused window of its own, whichever of them has the keys.
    EXPECT_EQ(read(sim.axElement("spotlight"), AXAttr::focusedWindow), sim.axElement("spotlight.panel"));

    sim.person().type("notes");
    EXPECT_EQ(value("spotlight.query"), "notes");
    EXPECT_EQ(value("safari.address"), address);
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("safari"));

    // A click into the page takes the keys back to Safari.
    sim.person().click(Point{600, 600});
    EXPECT_EQ(read(ax().systemWideElement(), AXAttr::focusedApplication), sim.axElement("safari"));
}

}  // namespace
}  // namespace ToviSim::Library
