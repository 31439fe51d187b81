#pragma once
// Controls every desktop back-end must answer as a Mac does: a pop-up button
// opening its menu of options and showing the one chosen, outline rows that
// disclose and hide their children (with a disclosure triangle each, and the
// arrow keys on a selected row), radio buttons of one group excluding each
// other, a combo box showing its list, an item opened by AXOpen or a double
// click, and what the pointer hovering over an element shows.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, ControlsContract, ::testing::Values(HarnessFactory(makeControlsHarness)));
//
// The harness stages one regular app in front ("Controls", bundle id
// "org.lanternfly.controls") with one window titled "Controls" at
// (100, 100, 700, 500), on the US keyboard layout, holding (identifiers in
// quotes):
//   - a pop-up button "size" titled "Size" at (120, 140, 160, 24) showing
//     "Medium", its options Small, Medium and Large;
//   - a static text "status" at (300, 140, 300, 24), value "idle";
//   - a pull-down menu button "actions" titled "Actions" at (610, 140, 80, 24)
//     whose menu holds Duplicate and Rename; Rename sets "status" to
//     "renamed";
//   - an outline "files" at (120, 180, 300, 120) whose rows are "folder"
//     (titled Folder, collapsed, at (124, 184, 292, 22)) holding the row
//     "inner" (Inner, one level down), then "leaf" (Leaf, at the top level,
//     at (124, 208, 292, 22) while Folder is collapsed), which AXOpen or a
//     double click opens: "status" then reads "opened Leaf";
//   - a radio group "speed" at (450, 180, 200, 60) with the radio buttons
//     "slow" (Slow, on, at (460, 184, 100, 20)) and "fast" (Fast, off, at
//     (460, 210, 100, 20));
//   - a combo box "city" at (120, 320, 200, 24), empty, its list offering
//     Berlin, Paris and Rome;
//   - a button "help" titled "?" at (450, 320, 24, 24) whose help tag "tip"
//     (AXHelpTag, value "Shows help") shows once the pointer has rested over
//     it for a second, and hides when the pointer leaves;
//   - a group "card" at (450, 360, 200, 60) with a button "remove" titled
//     Remove that shows only while the pointer is over the card;
//   - a disabled pop-up button "locked" titled "Shade" at (120, 440, 160, 24)
//     showing "Light", its options Light and Dark.
// The pointer starts at (50, 50), outside the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractSuite.h"

namespace ToviPlatform::Contract {

class ControlsContract : public ContractSuite {
protected:
    static constexpr std::uint16_t left = 123, right = 124, down = 125;

    void SetUp() override {
        ContractSuite::SetUp();
        if (IsSkipped()) return;
        source = desk->events().createEventSource(-1);
    }

    std::optional<double> number(const Element& e, std::string_view attribute = AXAttr::value) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value) return std::nullopt;
        if (auto b = v.value->as<bool>()) return *b ? 1 : 0;
        return v.value->number();
    }
    // The element of the app's windows with that identifier, searched through the children the tree shows.
    Element find(const std::string& identifier) {
        for (const auto& w : list(app, AXAttr::windows))
            if (Element e = identified(*w.as<Element>(), identifier); !e.isNull()) return e;
        return {};
    }
    Element required(const std::string& identifier) {
        Element e = find(identifier);
        EXPECT_FALSE(e.isNull()) << identifier;
        return e;
    }
    // The children of `e` with that role.
    std::vector<Element> childrenWithRole(const Element& e, std::string_view role) {
        std::vector<Element> out;
        for (const auto& k : list(e, AXAttr::children))
            if (text(*k.as<Element>(), AXAttr::role) == role) out.push_back(*k.as<Element>());
        return out;
    }
    std::vector<std::string> titles(const AttributeValue::Array& elements, std::string_view attribute) {
        std::vector<std::string> out;
        for (const auto& e : elements) out.push_back(text(*e.as<Element>(), attribute));
        return out;
    }
    Point centre(const Element& e) {
        auto p = ax->copyAttributeValue(e, AXAttr::position);
        auto s = ax->copyAttributeValue(e, AXAttr::size);
        if (!p.ok() || !s.ok() || !p.value || !s.value) return {-1, -1};
        const Point at = *p.value->as<Point>();
        const Size size = *s.value->as<Size>();
        return {at.x + size.width / 2, at.y + size.height / 2};
    }
    void post(std::uint32_t type, Point at, std::int64_t clickState = 1) {
        Event e = makeMouseEvent(&*source, type, at, MouseButton::left);
        e.setIntegerField(EventField::mouseEventClickState, clickState);
        desk->events().post(EventTapLocation::hid, e);
    }
    // `count` clicks at `at`, their click states counting up.
    void click(Point at, int count = 1) {
        for (int i = 1; i <= count; ++i) {
            post(EventType::leftMouseDown, at, i);
            post(EventType::leftMouseUp, at, i);
        }
    }
    void key(std::uint16_t code) {
        for (bool isDown : {true, false})
            desk->events().post(EventTapLocation::hid, makeKeyboardEvent(&*source, code, isDown));
    }
    // Waits up to `seconds` (virtual time where the back-end has it) for `done`.
    bool within(double seconds, const std::function<bool()>& done) {
        for (double waited = 0; waited <= seconds; waited += 0.25) {
            if (done()) return true;
            if (!harness->hasVirtualTime()) return done();
            harness->advance(0.25);
        }
        return done();
    }

    std::optional<EventSource> source;
};

TEST_P(ControlsContract, APopUpButtonPressedShowsItsOptionsAndTakesTheOnePressed) {
    Element size = required("size");
    EXPECT_TRUE(childrenWithRole(size, AXRoles::menu).empty()) << "the menu shows only once opened";
    ASSERT_EQ(ax->performAction(size, AXAction::press), AXErrors::success);
    auto menus = childrenWithRole(size, AXRoles::menu);
    ASSERT_EQ(menus.size(), 1u);
    const auto items = list(menus.front(), AXAttr::children);
    EXPECT_EQ(titles(items, AXAttr::title), (std::vector<std::string>{"Small", "Medium", "Large"}));
    EXPECT_EQ(text(*items[1].as<Element>(), AXAttr::menuItemMarkChar), "✓") << "the option shown is ticked";
    ASSERT_EQ(ax->performAction(*items[2].as<Element>(), AXAction::press), AXErrors::success);
    EXPECT_EQ(text(size), "Large");
    EXPECT_TRUE(childrenWithRole(size, AXRoles::menu).empty()) << "choosing closes the menu";
}

TEST_P(ControlsContract, APopUpMenuCancelledKeepsWhatTheButtonShows) {
    Element size = required("size");
    ASSERT_EQ(ax->performAction(size, AXAction::press), AXErrors::success);
    auto menus = childrenWithRole(size, AXRoles::menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(ax->performAction(menus.front(), AXAction::cancel), AXErrors::success);
    EXPECT_TRUE(childrenWithRole(size, AXRoles::menu).empty());
    EXPECT_EQ(text(size), "Medium");
}

TEST_P(ControlsContract, APopUpOpensItsMenuOnAXShowMenuToo) {
    Element size = required("size");
    ASSERT_EQ(ax->performAction(size, AXAction::showMenu), AXErrors::success);
    auto menus = childrenWithRole(size, AXRoles::menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(list(menus.front(), AXAttr::children).size(), 3u);
}

TEST_P(ControlsContract, ADisabledPopUpOpensNoMenuAndKeepsWhatItShows) {
    Element locked = required("locked");
    EXPECT_EQ(flag(locked, AXAttr::enabled), false);
    (void)ax->performAction(locked, AXAction::press);
    EXPECT_TRUE(childrenWithRole(locked, AXRoles::menu).empty()) << "pressed";
    (void)ax->performAction(locked, AXAction::showMenu);
    EXPECT_TRUE(childrenWithRole(locked, AXRoles::menu).empty()) << "asked for its menu";
    click(centre(locked));
    EXPECT_TRUE(childrenWithRole(locked, AXRoles::menu).empty()) << "clicked";
    EXPECT_EQ(text(locked), "Light");
}

TEST_P(ControlsContract, APullDownMenuHangsBelowItsButtonAndRunsTheItemPressed) {
    Element actions = required("actions");
    ASSERT_EQ(ax->performAction(actions, AXAction::press), AXErrors::success);
    auto menus = childrenWithRole(actions, AXRoles::menu);
    ASSERT_EQ(menus.size(), 1u);
    const auto items = list(menus.front(), AXAttr::children);
    ASSERT_EQ(titles(items, AXAttr::title), (std::vector<std::string>{"Duplicate", "Rename"}));
    EXPECT_GE(centre(*items[0].as<Element>()).y, centre(actions).y + 12) << "below the button";
    ASSERT_EQ(ax->performAction(*items[1].as<Element>(), AXAction::press), AXErrors::success);
    EXPECT_EQ(text(required("status")), "renamed");
    EXPECT_EQ(text(actions, AXAttr::title), "Actions") << "a pull-down keeps its title";
    EXPECT_TRUE(childrenWithRole(actions, AXRoles::menu).empty());
}

TEST_P(ControlsContract, APopUpClickedOpensWhereItsOptionsCanBeClicked) {
    Element size = required("size");
    click(centre(size));
    auto menus = childrenWithRole(size, AXRoles::menu);
    ASSERT_EQ(menus.size(), 1u);
    Element small;
    for (const auto& i : list(menus.front(), AXAttr::children))
        if (text(*i.as<Element>(), AXAttr::title) == "Small") small = *i.as<Element>();
    ASSERT_FALSE(small.isNull());
    click(centre(small));
    EXPECT_EQ(text(size), "Small");
    EXPECT_TRUE(childrenWithRole(size, AXRoles::menu).empty());
}

TEST_P(ControlsContract, DisclosingARowShowsItsChildrenAndCollapsingHidesThem) {
    Element files = required("files");
    Element folder = required("folder");
    ASSERT_EQ(titles(list(files, AXAttr::rows), AXAttr::identifier), (std::vector<std::string>{"folder", "leaf"}));
    EXPECT_EQ(list(files, AXAttr::visibleRows).size(), 2u);
    EXPECT_TRUE(find("inner").isNull()) << "a collapsed row's children are not in the tree";
    auto settable = ax->isAttributeSettable(folder, AXAttr::disclosing);
    ASSERT_TRUE(settable.ok() && settable.value && *settable.value);
    ASSERT_EQ(ax->setAttributeValue(folder, AXAttr::disclosing, AttributeValue(true)), AXErrors::success);
    EXPECT_EQ(number(folder, AXAttr::disclosing), 1);
    EXPECT_EQ(titles(list(files, AXAttr::rows), AXAttr::identifier),
              (std::vector<std::string>{"folder", "inner", "leaf"}));
    EXPECT_EQ(list(files, AXAttr::visibleRows).size(), 3u);
    Element inner = required("inner");
    EXPECT_EQ(number(inner, AXAttr::disclosureLevel), 1);
    EXPECT_GT(centre(required("leaf")).y, centre(inner).y) << "the rows below make room";
    ASSERT_EQ(ax->setAttributeValue(folder, AXAttr::disclosing, AttributeValue(false)), AXErrors::success);
    EXPECT_EQ(list(files, AXAttr::rows).size(), 2u);
    EXPECT_NEAR(centre(required("leaf")).y, 219, 1) << "and close up again";
}

TEST_P(ControlsContract, ARowsDisclosureTrianglePressedOpensAndClosesIt) {
    Element files = required("files");
    Element folder = required("folder");
    auto triangles = childrenWithRole(folder, AXRoles::disclosureTriangle);
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_EQ(number(triangles.front()), 0);
    ASSERT_EQ(ax->performAction(triangles.front(), AXAction::press), AXErrors::success);
    EXPECT_EQ(number(folder, AXAttr::disclosing), 1);
    EXPECT_EQ(number(triangles.front()), 1);
    EXPECT_EQ(list(files, AXAttr::rows).size(), 3u);
    click(centre(triangles.front()));
    EXPECT_EQ(number(folder, AXAttr::disclosing), 0);
    EXPECT_EQ(list(files, AXAttr::rows).size(), 2u);
}

TEST_P(ControlsContract, ArrowKeysOnASelectedRowDiscloseFoldAndMove) {
    Element files = required("files");
    Element folder = required("folder");
    auto settable = ax->isAttributeSettable(files, AXAttr::selectedRows);
    ASSERT_TRUE(settable.ok() && settable.value && *settable.value);
    ASSERT_EQ(ax->setAttributeValue(files, AXAttr::selectedRows, AttributeValue(AttributeValue::Array{folder})),
              AXErrors::success);
    EXPECT_EQ(number(folder, AXAttr::selected), 1);
    key(right);
    EXPECT_EQ(number(folder, AXAttr::disclosing), 1);
    EXPECT_EQ(list(files, AXAttr::rows).size(), 3u);
    key(down);
    EXPECT_EQ(titles(list(files, AXAttr::selectedRows), AXAttr::identifier), (std::vector<std::string>{"inner"}));
    key(left);  // a leaf: to the row it is inside
    EXPECT_EQ(titles(list(files, AXAttr::selectedRows), AXAttr::identifier), (std::vector<std::string>{"folder"}));
    key(left);
    EXPECT_EQ(number(folder, AXAttr::disclosing), 0);
    EXPECT_EQ(list(files, AXAttr::rows).size(), 2u);
}

TEST_P(ControlsContract, CollapsingARowWithTheSelectionInsideSelectsTheRow) {
    Element files = required("files");
    Element folder = required("folder");
    ASSERT_EQ(ax->setAttributeValue(folder, AXAttr::disclosing, AttributeValue(true)), AXErrors::success);
    ASSERT_EQ(ax->setAttributeValue(required("inner"), AXAttr::selected, AttributeValue(true)), AXErrors::success);
    ASSERT_EQ(ax->setAttributeValue(folder, AXAttr::disclosing, AttributeValue(false)), AXErrors::success);
    EXPECT_EQ(titles(list(files, AXAttr::selectedRows), AXAttr::identifier), (std::vector<std::string>{"folder"}));
}

TEST_P(ControlsContract, RadioButtonsOfOneGroupExcludeEachOther) {
    Element slow = required("slow");
    Element fast = required("fast");
    EXPECT_EQ(text(required("speed"), AXAttr::role), AXRoles::radioGroup);
    struct Step {
        Element pressed;
        double slow, fast;
    };
    for (const Step& s : {Step{fast, 0, 1}, Step{fast, 0, 1}, Step{slow, 1, 0}}) {
        ASSERT_EQ(ax->performAction(s.pressed, AXAction::press), AXErrors::success);
        EXPECT_EQ(number(slow), s.slow);
        EXPECT_EQ(number(fast), s.fast);
    }
    click(centre(fast));
    EXPECT_EQ(number(slow), 0);
    EXPECT_EQ(number(fast), 1);
}

TEST_P(ControlsContract, AComboBoxShowsItsListAndTakesAnOptionOrTypedText) {
    Element city = required("city");
    EXPECT_EQ(number(city, AXAttr::expanded), 0);
    EXPECT_TRUE(childrenWithRole(city, AXRoles::list).empty());
    ASSERT_EQ(ax->setAttributeValue(city, AXAttr::expanded, AttributeValue(true)), AXErrors::success);
    auto lists = childrenWithRole(city, AXRoles::list);
    ASSERT_EQ(lists.size(), 1u);
    const auto options = list(lists.front(), AXAttr::children);
    ASSERT_EQ(titles(options, AXAttr::value), (std::vector<std::string>{"Berlin", "Paris", "Rome"}));
    ASSERT_EQ(ax->setAttributeValue(*options[1].as<Element>(), AXAttr::selected, AttributeValue(true)),
              AXErrors::success);
    EXPECT_EQ(text(city), "Paris");
    EXPECT_EQ(number(city, AXAttr::expanded), 0) << "choosing closes the list";
    // Its button shows the list again, where a click chooses.
    auto buttons = childrenWithRole(city, AXRoles::button);
    ASSERT_EQ(buttons.size(), 1u);
    click(centre(buttons.front()));
    lists = childrenWithRole(city, AXRoles::list);
    ASSERT_EQ(lists.size(), 1u);
    click(centre(*list(lists.front(), AXAttr::children)[2].as<Element>()));
    EXPECT_EQ(text(city), "Rome");
    // It is a field too.
    ASSERT_EQ(ax->setAttributeValue(city, AXAttr::value, AttributeValue("Lisbon")), AXErrors::success);
    EXPECT_EQ(text(city), "Lisbon");
}

TEST_P(ControlsContract, AnItemOpensThroughAXOpen) {
    Element leaf = required("leaf");
    auto actions = ax->copyActionNames(leaf);
    ASSERT_TRUE(actions.ok() && actions.value);
    EXPECT_NE(std::find(actions.value->begin(), actions.value->end(), AXAction::open), actions.value->end());
    ASSERT_EQ(ax->performAction(leaf, AXAction::open), AXErrors::success);
    EXPECT_EQ(text(required("status")), "opened Leaf");
}

TEST_P(ControlsContract, AnItemOpensOnADoubleClickAndOnlySelectsOnOne) {
    Element leaf = required("leaf");
    click(centre(leaf), 1);
    EXPECT_EQ(number(leaf, AXAttr::selected), 1);
    EXPECT_EQ(text(required("status")), "idle");
    click(centre(leaf), 2);
    EXPECT_EQ(text(required("status")), "opened Leaf");
}

TEST_P(ControlsContract, AHelpTagShowsWhileThePointerRestsOverItsElement) {
    Element help = required("help");
    post(EventType::mouseMoved, centre(help));
    EXPECT_TRUE(within(2, [&] { return !find("tip").isNull(); })) << "the help tag shows";
    Element tip = find("tip");
    EXPECT_EQ(text(tip, AXAttr::role), AXRoles::helpTag);
    EXPECT_EQ(text(tip), "Shows help");
    post(EventType::mouseMoved, {50, 50});
    EXPECT_TRUE(within(1, [&] { return find("tip").isNull(); })) << "and hides when the pointer leaves";
}

TEST_P(ControlsContract, APointerPassingByShowsNoHelpTag) {
    if (!harness->hasVirtualTime()) GTEST_SKIP() << "needs virtual time";
    post(EventType::mouseMoved, centre(required("help")));
    harness->advance(0.25);
    post(EventType::mouseMoved, {50, 50});
    harness->advance(2);
    EXPECT_TRUE(find("tip").isNull());
}

TEST_P(ControlsContract, HoveringOverAnElementRevealsItsButton) {
    Element card = required("card");
    EXPECT_TRUE(find("remove").isNull());
    post(EventType::mouseMoved, centre(card));
    Element remove = required("remove");
    EXPECT_EQ(text(remove, AXAttr::title), "Remove");
    post(EventType::mouseMoved, centre(remove));
    EXPECT_FALSE(find("remove").isNull()) << "the revealed button is part of what is hovered";
    post(EventType::mouseMoved, {50, 50});
    EXPECT_TRUE(find("remove").isNull());
}

}  // namespace ToviPlatform::Contract
