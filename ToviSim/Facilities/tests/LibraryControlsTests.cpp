/*
 * Drives simulated app scenes through pop-ups, outline triangles, help tags, double-clicks and a
 * save sheet, then reads the outcome back. A fixture class picks the scene by the name it passes
 * up, and the desktop is built before the test body runs. Tests act through accessibility calls or
 * through the person's pointer and keys, and the shared helpers turn accessibility values into
 * plain strings and lists. The clock is manual, so a help tag's delay passes only when a test
 * advances it. Menu items are found as children of an opened pop-up, so opening comes before
 * looking one up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim::Library {
namespace {

// The library's controls worked as the agent works them: AX presses and
// sets, and the person's clicks, keys and pointer.
class LibraryControls : public ::testing::Test {
protected:
    explicit LibraryControls(const std::string& scene = "files") : sim(clock, named(scene)) {}
    Accessibility& ax() { return sim.desktop()->accessibility(); }
    // A failed read, a missing value and a value of another type all come back as an empty array.
    // Callers can loop without checking, but an empty result alone does not prove that the element
    // has no children.
    AttributeValue::Array list(const Element& e, std::string_view attribute) {
        auto v = ax().copyAttributeValue(e, attribute);
        return v.ok() && v.value && v.value->as<AttributeValue::Array>() ? *v.value->as<AttributeValue::Array>()
                                                                         : AttributeValue::Array{};
    }
    std::string text(const Element& e, std::string_view attribute = AXAttr::value) {
        auto v = ax().copyAttributeValue(e, attribute);
        return v.ok() && v.value && v.value->as<std::string>() ? *v.value->as<std::string>() : "<none>";
    }
    // The titles of an outline's rows as they show, in order.
    std::vector<std::string> rowTitles(const std::string& outline) {
        std::vector<std::string> out;
        for (const auto& r : list(sim.axElement(outline), AXAttr::rows)) {
            const auto cells = list(*r.as<Element>(), AXAttr::children);
            // Only children with the cell role give a title, taken from the value of the cell's
            // first child. front() needs that child to exist.
            for (const auto& c : cells)
                if (text(*c.as<Element>(), AXAttr::role) == AXRoles::cell)
                    out.push_back(text(*list(*c.as<Element>(), AXAttr::children).front().as<Element>()));
        }
        return out;
    }
    // The options of a pop-up button, its menu opened by pressing it.
    std::vector<std::string> options(const std::string& popUp) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The menu is not closed again here, which lets option() find its items
        // afterwards.
        EXPECT_EQ(ax().performAction(sim.axElement(popUp), AXAction::press), AXErrors::success);
        std::vector<std::string> out;
        for (const auto& m : list(sim.axElement(popUp), AXAttr::children))
            for (const auto& item : list(*m.as<Element>(), AXAttr::children))
                out.push_back(text(*item.as<Element>(), AXAttr::title));
        return out;
    }
    // Does not press the button, so the menu must already be open. With no matching title the
    // result is a default Element; with duplicates the first one wins.
    Element option(const std::string& popUp, const std::string& title) {
        for (const auto& m : list(sim.axElement(popUp), AXAttr::children))
            for (const auto& item : list(*m.as<Element>(), AXAttr::children))
                if (text(*item.as<Element>(), AXAttr::title) == title) return *item.as<Element>();
        return {};
    }

    // Must stay declared before sim: members are constructed in declaration order, and sim takes
    // the clock in its constructor.
    ToviTesting::ManualClock clock;
    SimDesktop sim;
};

TEST_F(LibraryControls, DisclosingAFinderFolderShowsItsFilesBelowIt) {
    const std::vector<std::string> before{"Invoices",    "March.pdf", "April.pdf", "Reports", "Quarterly report.txt",
                                          "Trip photos", "notes.txt"};
    ASSERT_EQ(rowTitles("finder.files"), before);
    // The top edge of the row just below Reports, which the first unfolded file should take over
    // exactly.
    const double quarterly = sim.element("finder.row.Quarterly report.txt")->frame->minY();
    // Reports' triangle, as a person clicks it.
    const Element triangle = sim.axElement("finder.row.Reports.triangle");
    ASSERT_EQ(text(triangle, AXAttr::role), AXRoles::disclosureTriangle);
    sim.person().click(sim.element("finder.row.Reports.triangle")->frame->center());
    EXPECT_EQ(sim.element("finder.row.Reports")->disclosing, true);
    EXPECT_EQ(rowTitles("finder.files"),
              (std::vector<std::string>{"Invoices", "March.pdf", "April.pdf", "Reports", "Q1 summary.txt",
                                        "Q2 summary.txt", "Quarterly report.txt", "Trip photos", "notes.txt"}));
    EXPECT_EQ(sim.element("finder.row.Q1 summary.txt")->frame->minY(), quarterly);
    // Two rows come in above this one and push it down by 52, which is 26 for each if they are
    // equally tall.
    EXPECT_EQ(sim.element("finder.row.Quarterly report.txt")->frame->minY(), quarterly + 52);
    // ← on the selected folder folds it again.
    ASSERT_EQ(ax().setAttributeValue(sim.axElement("finder.row.Reports"), AXAttr::selected, AttributeValue(true)),
              AXErrors::success);
    // 123 is the virtual key code of the left arrow.
    sim.person().pressKey(123);
    EXPECT_EQ(rowTitles("finder.files"), before);
    EXPECT_EQ(sim.element("finder.row.Quarterly report.txt")->frame->minY(), quarterly);
}

TEST_F(LibraryControls, FindersBackButtonShowsItsHelpTag) {
    sim.person().moveMouse(sim.element("finder.back")->frame->center());
    clock.advance(1);
    EXPECT_TRUE(sim.element("finder.back.helpTag")->shown);
    EXPECT_EQ(text(sim.axElement("finder.back.helpTag")), "See folders you viewed previously");
}

TEST_F(LibraryControls, ADoubleClickedTextDocumentOpensInTextEdit) {
    // A second desktop on the fixture's clock. The local ax hides the fixture's method of that
    // name, since the inherited helpers would read the fixture's own desktop instead.
    SimDesktop desktop(clock, named("desktop"));
    Accessibility& ax = desktop.desktop()->accessibility();
    const Element notes = desktop.axElement("finder.row.notes.txt");
    auto actions = ax.copyActionNames(notes);
    ASSERT_TRUE(actions.ok());
    EXPECT_NE(std::find(actions.value->begin(), actions.value->end(), AXAction::open), actions.value->end());
    // Finder is put in front first, so that TextEdit being in front at the end can only come from
    // the double-click.
    ASSERT_EQ(ax.setAttributeValue(desktop.axElement("finder"), AXAttr::frontmost, AttributeValue(true)),
              AXErrors::success);
    ASSERT_EQ(desktop.frontmostPid(), desktop.pidOf("finder"));
    desktop.person().click(desktop.element("finder.row.notes.txt")->frame->center(), MouseButton::left, 2);
    EXPECT_EQ(desktop.frontmostPid(), desktop.pidOf("textedit"));
}

class LibrarySaveSheet : public LibraryControls {
protected:
    LibrarySaveSheet() : LibraryControls("save-sheet") {}
};

TEST_F(LibrarySaveSheet, WhereOffersItsPlacesAndTakesTheOnePicked) {
    // The person clicks Where on the sheet: its menu opens with the current place over the button.
    const auto where = *sim.element("textedit.save.where")->frame;
    sim.person().click(where.center());
    // Read directly rather than through options(), which would press the button a second time
    // while its menu is open.
    std::vector<std::string> places;
    for (const auto& m : list(sim.axElement("textedit.save.where"), AXAttr::children))
        for (const auto& item : list(*m.as<Element>(), AXAttr::children))
            places.push_back(text(*item.as<Element>(), AXAttr::title));
    EXPECT_EQ(places, (std::vector<std::string>{"Documents", "Desktop", "Downloads", "iCloud Drive"}));
    EXPECT_EQ(text(option("textedit.save.where", "Documents"), AXAttr::menuItemMarkChar), "✓");
    // Gives the top of an item, or -1 when its position cannot be read, so a failure shows up as a
    // number far from the expected one.
    auto top = [&](const std::string& title) {
        auto position = ax().copyAttributeValue(option("textedit.save.where", title), AXAttr::position);
        return position.ok() && position.value ? position.value->as<Point>()->y : -1.0;
    };
    // The point 11 below the item's top is taken as its middle and must lie within 3 of the
    // button's centre. For a centre at 400, the top may be anywhere from 386 to 392.
    EXPECT_NEAR(top("Documents") + 11, where.center().y, 3);
    sim.person().click(Point{where.minX() + 20, top("Desktop") + 11});
    EXPECT_EQ(text(sim.axElement("textedit.save.where")), "Desktop");
    EXPECT_TRUE(list(sim.axElement("textedit.save.where"), AXAttr::children).empty()) << "its menu closed";
    EXPECT_EQ(text(sim.axElement("textedit.save.name")), "Quarterly report") << "the sheet is as it was";
    EXPECT_TRUE(sim.window("textedit.save")->onScreen);
}

class LibrarySettings : public LibraryControls {
protected:
    LibrarySettings() : LibraryControls("settings") {}
};

TEST_F(LibrarySettings, TheAlertSoundIsPickedFromItsMenu) {
    // Leaves the menu open, so the item can be pressed below without opening it again.
    const auto sounds = options("settings.alert");
    ASSERT_EQ(sounds.size(), 14u);
    EXPECT_EQ(sounds.front(), "Boop");
    ASSERT_EQ(ax().performAction(option("settings.alert", "Sonar"), AXAction::press), AXErrors::success);
    EXPECT_EQ(text(sim.axElement("settings.alert")), "Sonar");
}

TEST_F(LibrarySettings, OutputAndInputAreOneChoice) {
    // A value that is not a number becomes -1, which matches neither 0 nor 1. The element and its
    // value must exist.
    auto on = [&](const std::string& key) { return sim.element(key)->value->number().value_or(-1); };
    EXPECT_EQ(text(sim.axElement("settings.sides"), AXAttr::role), AXRoles::radioGroup);
    // One side is chosen by a click and the other by an accessibility press, because either way
    // has to clear its neighbour.
    sim.person().click(sim.element("settings.side.input")->frame->center());
    EXPECT_EQ(on("settings.side.input"), 1);
    EXPECT_EQ(on("settings.side.output"), 0);
    ASSERT_EQ(ax().performAction(sim.axElement("settings.side.output"), AXAction::press), AXErrors::success);
    EXPECT_EQ(on("settings.side.output"), 1);
    EXPECT_EQ(on("settings.side.input"), 0);
    EXPECT_EQ(options("settings.effectsDevice"),
              (std::vector<std::string>{"Selected Sound Output Device", "MacBook Pro Speakers"}));
}

class LibraryBrowser : public LibraryControls {
protected:
    LibraryBrowser() : LibraryControls("browser") {}
};

TEST_F(LibraryBrowser, TheBackButtonShowsItsHelpTagWhenThePointerRests) {
    const Point back = sim.element("safari.back")->frame->center();
    sim.person().moveMouse(back);
    clock.advance(0.5);
    EXPECT_FALSE(sim.element("safari.back.helpTag")->shown);
    // Brings the rest to 1.1 seconds in total, so the tag's delay must lie between 0.5 and 1.1.
    clock.advance(0.6);
    EXPECT_TRUE(sim.element("safari.back.helpTag")->shown);
    EXPECT_EQ(text(sim.axElement("safari.back.helpTag")), "Show the previous page");
    EXPECT_EQ(text(sim.axElement("safari.back"), AXAttr::help), "Show the previous page");
    sim.person().moveMouse(sim.element("safari.forward")->frame->center());
    // The old tag goes as the pointer leaves, with no time passing, while the next button's tag
    // needs a wait of its own.
    EXPECT_FALSE(sim.element("safari.back.helpTag")->shown);
    clock.advance(1.1);
    EXPECT_TRUE(sim.element("safari.forward.helpTag")->shown);
}

}  // namespace
}  // namespace ToviSim::Library
