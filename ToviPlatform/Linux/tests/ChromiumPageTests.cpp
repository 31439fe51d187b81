// Chromium's window over AT-SPI on the X stage: a page's own elements read
// through the facility beside the browser's, the field by its label, and
// none of the hidden accessibles Chromium keeps beside its page listed, as
// their states are asked of Chromium itself.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/tests/ChromiumApp.h"
#include "ToviPlatform/Linux/tests/AtspiReads.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

constexpr std::string_view checkout = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Checkout</title></head>
<body><h1>Checkout</h1>
<form><label for="card">Card number</label> <input id="card" type="text"> <button type="button">Pay</button></form>
</body></html>)";

class ChromiumPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
        if (auto missing = ChromiumApp::missing()) GTEST_SKIP() << *missing;
        stage = std::make_unique<XStage>();
        ax = makeAtspiAccessibility({.sessionBus = stage->sessionBus(), .display = stage->display()});
        chromium = std::make_unique<ChromiumApp>(*stage, checkout);
        app = ax->applicationElement(chromium->pid());
        // The page is read once its window shows it.
        ASSERT_TRUE(ToviTesting::eventually([&] {
            for (const auto& w : list(app, AXAttr::windows))
                if (text(*w.as<Element>(), AXAttr::title).starts_with("Checkout")) {
                    window = *w.as<Element>();
                    return !find(AXRoles::button, AXAttr::title, "Pay").isNull();
                }
            return false;
        })) << "Chromium never showed the page's Pay button on the accessibility bus";
    }
    void TearDown() override {
        if (bus_) g_object_unref(bus_);
    }
    AttributeValue::Array list(const Element& e, std::string_view attribute = AXAttr::children) {
        return listOf(*ax, e, attribute);
    }
    std::string text(const Element& e, std::string_view attribute) { return textOf(*ax, e, attribute); }
    // Every element of the window, breadth first.
    std::vector<Element> everyElement() {
        std::vector<Element> out{window};
        for (std::size_t i = 0; i < out.size() && out.size() < 5000; ++i)
            for (const auto& k : list(out[i]))
                if (const auto* c = k.as<Element>()) out.push_back(*c);
        return out;
    }
    Element find(std::string_view role, std::string_view attribute, const std::string& wanted) {
        for (const auto& e : everyElement())
            if (text(e, AXAttr::role) == role && text(e, attribute) == wanted) return e;
        return {};
    }
    // Chromium's own answer for the accessible `e` stands for.
    GVariant* ask(const Element& e, const char* interface, const char* method, GVariant* arguments, const char* type) {
        if (!bus_)
            bus_ = g_dbus_connection_new_for_address_sync(
                stage->accessibilityBus().c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
        const auto object = atspiObjectOf(e);
        if (!bus_ || !object) return nullptr;
        return g_dbus_connection_call_sync(bus_, object->bus.c_str(), object->path.c_str(), interface, method,
                                           arguments, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                                           nullptr);
    }
    // Whether Chromium tells `e` neither showing nor visible.
    bool hidden(const Element& e) {
        return hiddenInReply(ask(e, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)"));
    }
    // How many children Chromium tells `e` has.
    std::int32_t childCount(const Element& e) {
        GVariant* reply = ask(e, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), "(v)");
        if (!reply) return 0;
        GVariant* inner = nullptr;
        g_variant_get(reply, "(v)", &inner);
        const std::int32_t count = g_variant_is_of_type(inner, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(inner) : 0;
        g_variant_unref(inner);
        g_variant_unref(reply);
        return count;
    }

    std::unique_ptr<XStage> stage;
    std::shared_ptr<Accessibility> ax;
    std::unique_ptr<ChromiumApp> chromium;
    Element app, window;

private:
    GDBusConnection* bus_ = nullptr;
};

// The page's field is told by its label, as a Mac's text field tells its
// label as its description; the button by its title.
TEST_F(ChromiumPage, ThePagesFieldReadsByItsLabelBesideItsButton) {
    const Element field = find(AXRoles::textField, AXAttr::description, "Card number");
    ASSERT_FALSE(field.isNull()) << "no text field described \"Card number\"";
    EXPECT_EQ(text(field, AXAttr::title), "<none>");
    EXPECT_FALSE(find(AXRoles::webArea, AXAttr::title, "Checkout").isNull());
    EXPECT_FALSE(find(AXRoles::textField, AXAttr::description, "Address and search bar").isNull());
}

// Chromium keeps hidden panels and buttons, with children, beside the
// page; they are left out of their parents' children, as a Mac's tree
// leaves a hidden view out, so a look reads what shows. A hidden menu or
// list stays: a closed menu is still read and pressed through.
TEST_F(ChromiumPage, HiddenAccessiblesAreLeftOutOfTheirParentsChildren) {
    // What stays hidden in a Mac's tree too, its children with it.
    const std::vector<std::string_view> kept{AXRoles::menu,     AXRoles::menuBar,    AXRoles::menuBarItem,
                                             AXRoles::menuItem, AXRoles::menuButton, AXRoles::popUpButton,
                                             AXRoles::comboBox, AXRoles::list,       AXRoles::window};
    std::size_t fewerListed = 0;
    for (const auto& e : everyElement()) {
        const std::string role = text(e, AXAttr::role);
        if (hidden(e)) {
            EXPECT_NE(std::find(kept.begin(), kept.end(), role), kept.end())
                << role << " \"" << text(e, AXAttr::title) << "\" is hidden and listed";
        }
        if (static_cast<std::size_t>(childCount(e)) > list(e).size()) ++fewerListed;
    }
    EXPECT_GT(fewerListed, 0u) << "Chromium showed no hidden accessible beside the page";
    EXPECT_FALSE(find(AXRoles::button, AXAttr::title, "Pay").isNull());
}

}  // namespace
}  // namespace ToviPlatform::Linux
