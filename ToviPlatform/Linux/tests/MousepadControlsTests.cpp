// A GTK 3 app's window controls and menus on the X stage: Mousepad's
// title-bar buttons, which openbox draws around its window, and the key
// equivalents GTK serves as its menu items' key bindings.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/tests/MousepadTest.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

class MousepadControls : public MousepadTest {
protected:
    void SetUp() override {
        MousepadTest::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only. Without this check the
        // code below would go on with `ax` still null.
        if (IsSkipped()) return;
        // The list has to hold a window before front() is called on it below.
        ASSERT_TRUE(ToviTesting::eventually([&] { return !list(app, AXAttr::windows).empty(); }))
            << "Mousepad never came on the accessibility bus";
        window = *list(app, AXAttr::windows).front().as<Element>();
        // Shown and placed by the window manager.
        ASSERT_TRUE(ToviTesting::eventually([&] { return !element(window, AXAttr::closeButton).isNull(); }))
            << "openbox framed Mousepad's window with no close button";
    }
    AttributeValue::Array list(const Element& e, std::string_view attribute = AXAttr::children) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<AttributeValue::Array>()) return {};
        return *v.value->as<AttributeValue::Array>();
    }
    Element element(const Element& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<Element>()) return {};
        return *v.value->as<Element>();
    }
    std::string text(const Element& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<std::string>()) return "<none>";
        return *v.value->as<std::string>();
    }
    std::optional<bool> flag(const Element& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<bool>()) return std::nullopt;
        return *v.value->as<bool>();
    }
    std::optional<Rect> frameOf(const Element& e) {
        auto v = ax->copyAttributeValue(e, AXAttr::frame);
        if (!v.ok() || !v.value || !v.value->as<Rect>()) return std::nullopt;
        return *v.value->as<Rect>();
    }
    // Takes the first child whose title matches exactly, and the null element when none does. A
    // title padded with spaces does not match.
    Element titled(const Element& parent, const std::string& title) {
        for (const auto& k : list(parent))
            if (text(*k.as<Element>(), AXAttr::title) == title) return *k.as<Element>();
        return {};
    }

    Element window;
};

// Openbox draws the buttons in the title bar above the client window, in
// the order of its layout (minimise, zoom, close at the right end).
TEST_F(MousepadControls, TheTitleBarButtonsStandWhereOpenboxDrawsThem) {
    const auto client = frameOf(window);
    ASSERT_TRUE(client);
    std::vector<Rect> frames;
    // Listed from left to right as openbox lays them out, since frames[0] to frames[2] are
    // compared in this order below.
    for (auto attribute : {AXAttr::minimizeButton, AXAttr::zoomButton, AXAttr::closeButton}) {
        const Element button = element(window, attribute);
        ASSERT_FALSE(button.isNull()) << attribute;
        EXPECT_EQ(text(button, AXAttr::role), AXRoles::button);
        EXPECT_EQ(element(button, AXAttr::window), window);
        const auto f = frameOf(button);
        ASSERT_TRUE(f) << attribute;
        // Y grows downwards. With the client's top at 100, a button's bottom edge must be less
        // than 100 and its top more than 60, which keeps it within a title bar's height of the
        // window.
        EXPECT_LT(f->maxY(), client->minY()) << attribute << " is not above the client";
        EXPECT_GT(f->minY(), client->minY() - 40) << attribute;
        EXPECT_GE(f->minX(), client->minX()) << attribute;
        EXPECT_LE(f->maxX(), client->maxX()) << attribute;
        frames.push_back(*f);
    }
    // Neighbours may touch or overlap by less than one unit: if the first button ends at 700, the
    // second must start past 699.
    EXPECT_LT(frames[0].maxX(), frames[1].minX() + 1);
    EXPECT_LT(frames[1].maxX(), frames[2].minX() + 1);
    EXPECT_GT(frames[2].maxX(), client->maxX() - 30) << "the close button is not at the right end";
}

TEST_F(MousepadControls, AGtkWindowMinimisesAndComesBackWhereItStood) {
    const auto before = frameOf(window);
    ASSERT_TRUE(before);
    ASSERT_EQ(ax->performAction(element(window, AXAttr::minimizeButton), AXAction::press), AXErrors::success);
    // Read once with no wait, so the press may return only after the window's state has changed.
    // The same holds for the write below.
    EXPECT_EQ(flag(window, AXAttr::minimized), true);
    ASSERT_EQ(ax->setAttributeValue(window, AXAttr::minimized, AttributeValue(false)), AXErrors::success);
    EXPECT_EQ(flag(window, AXAttr::minimized), false);
    // Compares the whole frame, position and size. `before` is known to hold a value, so a frame
    // that cannot be read fails here too.
    EXPECT_EQ(frameOf(window), before);
}

// Full screen, the window has no title bar and so no buttons, and it still
// minimises.
TEST_F(MousepadControls, AFullScreenWindowHasNoButtonsAndStillMinimises) {
    ASSERT_EQ(ax->setAttributeValue(window, AXAttr::fullScreen, AttributeValue(true)), AXErrors::success);
    EXPECT_EQ(flag(window, AXAttr::fullScreen), true);
    EXPECT_TRUE(element(window, AXAttr::closeButton).isNull());
    // With no minimise button to press, the attribute is the way left to minimise, so it must
    // still say it can be set.
    auto settable = ax->isAttributeSettable(window, AXAttr::minimized);
    ASSERT_TRUE(settable.ok());
    EXPECT_TRUE(*settable.value);
    ASSERT_EQ(ax->setAttributeValue(window, AXAttr::minimized, AttributeValue(true)), AXErrors::success);
    EXPECT_EQ(flag(window, AXAttr::minimized), true);
    ASSERT_EQ(ax->setAttributeValue(window, AXAttr::minimized, AttributeValue(false)), AXErrors::success);
    // The window is brought back first and leaves full screen second; the close button must then
    // be there again.
    ASSERT_EQ(ax->setAttributeValue(window, AXAttr::fullScreen, AttributeValue(false)), AXErrors::success);
    EXPECT_FALSE(element(window, AXAttr::closeButton).isNull());
}

// GTK serves an item's accelerator as its key binding; its items hang from
// the menu bar's item itself, with no menu between.
TEST_F(MousepadControls, GtkItemsKeyEquivalentsAreTheirAccelerators) {
    const Element bar = element(app, AXAttr::menuBar);
    ASSERT_FALSE(bar.isNull());
    const Element file = titled(bar, "File");
    ASSERT_FALSE(file.isNull());
    // The menu is opened before its items are read, and its selected flag below confirms that it
    // is open.
    ASSERT_EQ(ax->performAction(file, AXAction::press), AXErrors::success);
    EXPECT_EQ(flag(file, AXAttr::selected), true);
    struct Case {
        std::string title;
        std::string character;
        std::int64_t modifiers;
    };
    // New and New Window share the letter N, so only the modifiers tell them apart.
    const Case cases[] = {
        {.title = "New", .character = "N", .modifiers = 0},
        {.title = "New Window", .character = "N", .modifiers = 1},
        {.title = "Save As...", .character = "S", .modifiers = 1},
    };
    for (const Case& c : cases) {
        Element item;
        // GTK pads its items' names with spaces.
        for (const auto& k : list(file)) {
            std::string title = text(*k.as<Element>(), AXAttr::title);
            // "New  " has its last other character at index 2, so everything from 3 on is erased.
            // A name of spaces alone gives npos, and npos + 1 wraps to 0, which empties it.
            title.erase(title.find_last_not_of(' ') + 1);
            if (title == c.title) item = *k.as<Element>();
        }
        ASSERT_FALSE(item.isNull()) << "Mousepad's File menu holds no " << c.title;
        EXPECT_EQ(text(item, AXAttr::menuItemCmdChar), c.character) << c.title;
        auto modifiers = ax->copyAttributeValue(item, AXAttr::menuItemCmdModifiers);
        // The value is dereferenced on the next line, so its absence must end the test here.
        ASSERT_TRUE(modifiers.ok() && modifiers.value) << c.title;
        EXPECT_EQ(modifiers.value->number(), c.modifiers) << c.title;
    }
}

}  // namespace
}  // namespace ToviPlatform::Linux
