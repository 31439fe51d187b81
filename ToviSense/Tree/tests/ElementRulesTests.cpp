#include <gtest/gtest.h>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Tree/ElementRules.h"

namespace ToviSense {
namespace {

namespace R = ElementRules;
namespace Text = ToviPlatform::Text;

RawNode<int> node(std::string role, std::string subrole = {}, RawValue value = {}) {
    RawNode<int> n(1);
    n.role = std::move(role);
    n.subrole = std::move(subrole);
    n.value = std::move(value);
    return n;
}

TEST(ElementRules, DefaultsOfANodeMadeFromAHandle) {
    RawNode<int> n(7);
    EXPECT_EQ(n.handle, 7);
    EXPECT_TRUE(n.enabled);
    EXPECT_FALSE(n.focused);
    EXPECT_FALSE(n.selected);
    EXPECT_FALSE(n.frame);
    EXPECT_TRUE(n.value.isNone());
    EXPECT_TRUE(n.children.empty());
    EXPECT_TRUE(n.childrenLoaded);
}

TEST(ElementRules, RawValueEquality) {
    EXPECT_EQ(RawValue::number(0), RawValue::number(-0.0));
    EXPECT_NE(RawValue::text("1"), RawValue::number(1));
    EXPECT_EQ(RawValue::none(), RawValue::none());
    EXPECT_NE(RawValue::none(), RawValue::boolean(false));
    EXPECT_NE(RawValue::boolean(true), RawValue::number(1));
}

TEST(ElementRules, ClassifyReportAndActions) {
    struct Case {
        const char* role;
        const char* subrole;
        const char* roleDescription;
        NodeClass cls;
        const char* reported;
        std::vector<std::string> actions;
    };
    const std::vector<Case> cases{
        {"AXTextField", "AXSecureTextField", "", NodeClass::secure, "securetextfield", {}},
        {"AXSecureTextField", "", "", NodeClass::secure, "securetextfield", {}},
        {"AXWindow", "AXDialog", "", NodeClass::transient, "window", {}},
        {"AXWindow", "AXStandardWindow", "", NodeClass::container, "window", {}},
        {"AXSheet", "AXAnything", "", NodeClass::transient, "sheet", {}},
        {"AXGroup", "AXApplicationAlertDialog", "", NodeClass::transient, "group", {}},
        {"AXButton", "", "Switch", NodeClass::control, "switch", {"press"}},
        {"AXRadioButton", "", "TAB", NodeClass::control, "tab", {"press"}},
        {"AXRadioButton", "AXTabButton", "", NodeClass::control, "tab", {"press"}},
        {"AXRadioButton", "", "radio button", NodeClass::control, "radiobutton", {"press"}},
        {"AXCheckBox", "AXToggle", "", NodeClass::control, "toggle", {"press"}},
        {"AXComboBox", "", "", NodeClass::textInput, "combobox", {"press", "showmenu"}},
        {"AXTextField", "AXSearchField", "", NodeClass::textInput, "searchfield", {"confirm"}},
        {"AXPopUpButton", "", "", NodeClass::control, "popupbutton", {"press", "showmenu"}},
        {"AXSlider", "", "", NodeClass::control, "slider", {"increment", "decrement"}},
        {"AXStaticText", "", "", NodeClass::staticText, "statictext", {}},
        {"AXText", "", "", NodeClass::staticText, "text", {}},
        {"AXWebArea", "", "", NodeClass::webArea, "webarea", {}},
        {"AXScrollBar", "", "", NodeClass::skip, "scrollbar", {}},
        {"AXOutline", "", "", NodeClass::table, "outline", {}},
        {"AXRow", "", "", NodeClass::row, "row", {}},
        {"AXCell", "", "", NodeClass::cell, "cell", {}},
        {"AXBusyIndicator", "", "", NodeClass::readable, "busyindicator", {}},
        {"AXHeading", "", "", NodeClass::heading, "heading", {}},
        {"AXImage", "", "", NodeClass::image, "image", {}},
        {"AXPopover", "", "", NodeClass::transient, "popover", {}},
        {"Custom", "", "", NodeClass::container, "custom", {}},
        {"", "", "", NodeClass::container, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + "/" + c.subrole);
        EXPECT_EQ(R::classify(c.role, c.subrole), c.cls);
        EXPECT_EQ(R::reportedRole(c.role, c.subrole, c.roleDescription), c.reported);
        EXPECT_EQ(R::actions(c.role, c.subrole), c.actions);
    }
    EXPECT_TRUE(R::isInteractive(NodeClass::cell));
    EXPECT_FALSE(R::isInteractive(NodeClass::staticText));
}

// Every role name of a look is what the reader reports for the system's
// role of the same name.
TEST(ElementRules, ReportedRolesAreTheLookRoleNames) {
    namespace AXRoles = ToviPlatform::AXRoles;
    namespace ElementRoles = ToviCore::ElementRoles;
    const std::vector<std::pair<std::string_view, std::string_view>> pairs{
        {AXRoles::window, ElementRoles::window},
        {AXRoles::sheet, ElementRoles::sheet},
        {AXRoles::dialog, ElementRoles::dialog},
        {AXRoles::group, ElementRoles::group},
        {AXRoles::scrollArea, ElementRoles::scrollArea},
        {AXRoles::scrollBar, ElementRoles::scrollBar},
        {AXRoles::valueIndicator, ElementRoles::valueIndicator},
        {AXRoles::staticText, ElementRoles::staticText},
        {AXRoles::text, ElementRoles::text},
        {AXRoles::textField, ElementRoles::textField},
        {AXRoles::textArea, ElementRoles::textArea},
        {AXRoles::comboBox, ElementRoles::comboBox},
        {AXRoles::searchField, ElementRoles::searchField},
        {AXRoles::dateField, ElementRoles::dateField},
        {AXRoles::timeField, ElementRoles::timeField},
        {AXRoles::secureTextField, ElementRoles::secureTextField},
        {AXRoles::button, ElementRoles::button},
        {AXRoles::link, ElementRoles::link},
        {AXRoles::checkBox, ElementRoles::checkBox},
        {AXRoles::radioButton, ElementRoles::radioButton},
        {AXRoles::popUpButton, ElementRoles::popUpButton},
        {AXRoles::menuButton, ElementRoles::menuButton},
        {AXRoles::slider, ElementRoles::slider},
        {AXRoles::incrementor, ElementRoles::incrementor},
        {AXRoles::stepper, ElementRoles::stepper},
        {AXRoles::disclosureTriangle, ElementRoles::disclosureTriangle},
        {AXRoles::menu, ElementRoles::menu},
        {AXRoles::menuItem, ElementRoles::menuItem},
        {AXRoles::menuBarItem, ElementRoles::menuBarItem},
        {AXRoles::tab, ElementRoles::tab},
        {AXRoles::colorWell, ElementRoles::colorWell},
        {AXRoles::dockItem, ElementRoles::dockItem},
        {AXRoles::switchButton, ElementRoles::switchButton},
        {AXRoles::toggle, ElementRoles::toggle},
        {AXRoles::segment, ElementRoles::segment},
        {AXRoles::image, ElementRoles::image},
        {AXRoles::webArea, ElementRoles::webArea},
        {AXRoles::table, ElementRoles::table},
        {AXRoles::outline, ElementRoles::outline},
        {AXRoles::list, ElementRoles::list},
        {AXRoles::grid, ElementRoles::grid},
        {AXRoles::row, ElementRoles::row},
        {AXRoles::cell, ElementRoles::cell},
        {AXRoles::splitter, ElementRoles::splitter},
        {AXRoles::growArea, ElementRoles::growArea},
        {AXRoles::handle, ElementRoles::handle},
        {AXRoles::heading, ElementRoles::heading},
        {AXRoles::browser, ElementRoles::browser},
        {AXRoles::layoutArea, ElementRoles::layoutArea},
        {AXRoles::unknown, ElementRoles::unknown},
    };
    for (const auto& [system, look] : pairs) EXPECT_EQ(R::reportedRole(system, "", ""), look) << system;
}

TEST(ElementRules, Values) {
    struct Case {
        const char* role;
        const char* subrole;
        const char* roleDescription;
        RawValue value;
        bool selected;
        std::string expected;
    };
    const std::string fifty(50, 'x');
    const std::vector<Case> cases{
        {"AXTextField", "AXSecureTextField", "", RawValue::text("hunter2"), false, ""},
        {"AXButton", "", "switch", RawValue::number(1), false, "on"},
        {"AXButton", "", "switch", RawValue::number(0), false, "off"},
        {"AXRadioButton", "", "Tab", RawValue::number(1), false, "selected"},
        {"AXRadioButton", "", "Tab", RawValue::number(0), true, ""},
        {"AXRadioButton", "", "Tab", RawValue::none(), true, "selected"},
        {"AXRadioButton", "", "", RawValue::number(1), false, "on"},
        {"AXRadioButton", "", "", RawValue::number(0), false, "off"},
        {"AXCheckBox", "", "", RawValue::number(0.5), false, "mixed"},
        {"AXCheckBox", "", "", RawValue::text("1"), false, ""},
        {"AXCheckBox", "", "", RawValue::boolean(true), false, "on"},
        {"AXSlider", "", "", RawValue::number(0.5), false, "0.5"},
        {"AXSlider", "", "", RawValue::number(42), false, "42"},
        {"AXSlider", "", "", RawValue::text(fifty), false, std::string(39, 'x') + "\xE2\x80\xA6"},
        {"AXButton", "", "", RawValue::text(std::string(121, 'v')), false, ""},
        {"AXButton", "", "", RawValue::text(std::string(120, 'v')), false, std::string(120, 'v')},
        {"AXStaticText", "", "", RawValue::text("shown in label"), false, ""},
        {"AXCell", "", "", RawValue::none(), true, "selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + "/" + c.roleDescription);
        auto n = node(c.role, c.subrole, c.value);
        n.roleDescription = c.roleDescription;
        n.selected = c.selected;
        EXPECT_EQ(R::value(n, R::classify(n.role, n.subrole)), c.expected);
    }
    auto button = node("AXButton", "", RawValue::text("  Save \n"));
    button.title = "Save";
    EXPECT_EQ(R::value(button, NodeClass::control), "");
    auto row = node("AXRow");
    row.disclosing = true;
    row.selected = true;
    EXPECT_EQ(R::value(row, NodeClass::row), "expanded, selected");
    row.disclosing.reset();
    row.selected = false;
    EXPECT_EQ(R::value(row, NodeClass::row), "");
    auto combo = node("AXComboBox", "", RawValue::text("line one\nline two"));
    EXPECT_EQ(R::value(combo, NodeClass::textInput), "line one\nline two");
}

TEST(ElementRules, Labels) {
    auto titled = node("AXButton");
    titled.title = "  Two \n  words ";
    EXPECT_EQ(R::label(titled, NodeClass::control, "", {}), "Two words");

    auto text = node("AXStaticText");
    text.roleDescription = "text";
    EXPECT_EQ(R::label(text, NodeClass::staticText, "", {}), "");
    text.value = RawValue::text("Hello");
    EXPECT_EQ(R::label(text, NodeClass::staticText, "", {}), "Hello");

    auto heading = node("AXHeading");
    heading.roleDescription = "heading";
    EXPECT_EQ(R::label(heading, NodeClass::heading, "", {}), "heading");

    auto row = node("AXRow");
    EXPECT_EQ(R::label(row, NodeClass::row, "", {"Name", "Size"}), "Name | Size");
    auto cell = node("AXCell");
    EXPECT_EQ(R::label(cell, NodeClass::cell, "", {"Name", "Size"}), "Name Size");

    auto field = node("AXTextField");
    field.placeholder = "Search";
    field.help = "Type here";
    EXPECT_EQ(R::label(field, NodeClass::textInput, "Find", {}), "Find");
    EXPECT_EQ(R::label(field, NodeClass::textInput, "", {}), "Search");
    EXPECT_EQ(R::ownLabel(field), "Search");

    auto long200 = node("AXButton");
    long200.title = std::string(200, 'a');
    EXPECT_EQ(R::label(long200, NodeClass::control, "", {}), long200.title);
    long200.title += "b";
    EXPECT_EQ(R::label(long200, NodeClass::control, "", {}), std::string(199, 'a') + "\xE2\x80\xA6");
    // Characters, not bytes: 201 accented letters (two code points each).
    auto accents = node("AXButton");
    for (int i = 0; i < 201; ++i) accents.title += "e\xCC\x81";
    const auto cut = R::label(accents, NodeClass::control, "", {});
    EXPECT_EQ(Text::clusterCount(cut), 200u);
}

TEST(ElementRules, CleanAndFormat) {
    EXPECT_EQ(R::clean("  a \t\n b\xE2\x80\xA8"
                       "c  "),
              "a b c");
    EXPECT_EQ(R::clean("\xC2\xA0 \n"), "");
    EXPECT_EQ(R::clean("x\r\ny"), "x y");
    const std::vector<std::pair<double, std::string>> numbers{{3, "3"},
                                                              {-12, "-12"},
                                                              {123456789, "123456789"},
                                                              {2.5, "2.5"},
                                                              {0.123456, "0.1235"},
                                                              {12345.678, "1.235e+04"},
                                                              {123456789.5, "1.235e+08"},
                                                              {1e15, "1e+15"},
                                                              {-0.0, "0"},
                                                              {std::numeric_limits<double>::infinity(), "inf"}};
    for (const auto& [n, text] : numbers) EXPECT_EQ(R::format(n), text) << n;
}

TEST(ElementRules, CutMarkerIsThirteenCharactersAndTwentyThreeBytes) {
    EXPECT_EQ(R::cutMarker.size(), 23u);
    EXPECT_EQ(Text::clusterCount(R::cutMarker), 13u);
    EXPECT_EQ(Text::scalars(R::cutMarker)[1], U'\U0010FFFD');
}

TEST(ElementRules, CapTextInput) {
    const std::string marker(R::cutMarker), dots(R::ellipsis);
    const std::string exact(300, 'a');
    EXPECT_EQ(R::capTextInput(exact), exact);

    std::string over(299, 'a');
    over += "bc";
    EXPECT_EQ(R::capTextInput(over), std::string(299, 'a') + dots + marker + dots + "bc");

    // 5000 characters in lines of ten: the tail loses its partial first line.
    std::string lines;
    while (lines.size() < 5000) lines += "123456789\n";
    const std::string tail = lines.substr(5000 - 2000);
    const std::string before = lines.substr(5000 - 2001, 1);
    const auto capped = R::capTextInput(lines);
    ASSERT_EQ(before, "\n");
    EXPECT_EQ(capped, lines.substr(0, 299) + dots + marker + tail);

    std::string shifted = "x" + lines.substr(0, 4999);
    const std::string shiftedTail = shifted.substr(3000);
    const auto afterBreak = shiftedTail.substr(shiftedTail.find('\n') + 1);
    EXPECT_EQ(R::capTextInput(shifted), shifted.substr(0, 299) + dots + marker + afterBreak);

    // The head is 299 characters whatever their byte length.
    std::string wide;
    for (int i = 0; i < 400; ++i) wide += "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    const auto cappedWide = R::capTextInput(wide);
    EXPECT_EQ(Text::prefix(cappedWide, 300), Text::prefix(wide, 299) + dots);
    EXPECT_EQ(Text::dropPrefix(cappedWide, 300).substr(0, marker.size()), marker);
}

TEST(ElementRules, ReadingOrder) {
    using ToviCore::Rect;
    const std::vector<Rect> frames{{200, 100, 10, 10}, {10, 104, 10, 10}, {50, 103, 10, 10}, {5, 111, 10, 10}};
    EXPECT_EQ(R::readingOrder(frames, 6), (std::vector<std::size_t>{1, 2, 0, 3}));
    const std::vector<Rect> steps{{40, 0, 5, 5}, {30, 4, 5, 5}, {20, 8, 5, 5}, {10, 12, 5, 5}};
    EXPECT_EQ(R::readingOrder(steps, 6), (std::vector<std::size_t>{1, 0, 3, 2}));
    EXPECT_TRUE(R::readingOrder({}, 6).empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(R::readingOrder({{0, nan, 1, 1}, {0, 0, 1, 1}}, 6).size(), 2u);
}

}  // namespace
}  // namespace ToviSense
