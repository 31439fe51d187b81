#pragma once
// Windows every desktop back-end must show, as a Mac's title bar and the
// window server handle them: the title-bar buttons are window attributes
// (AXCloseButton, AXZoomButton, AXMinimizeButton) whose presses and clicks
// close, zoom and minimise the window; zooming fills the visible frame of
// the window's display and zooming again gives the frame back; AXFullScreen
// reads and sets the full-screen state, which covers the whole display.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, WindowsContract, ::testing::Values(HarnessFactory(makeWindowsHarness)));
//
// The harness stages one regular app in front ("Windows", bundle id
// "org.lanternfly.windows") with
//   - a standard window titled "Document" at (200, 150, 600, 400), in front,
//     with its close, minimise and zoom buttons in its title bar;
//   - a floating utility panel titled "Palette" at (900, 150, 200, 200)
//     (subrole AXFloatingWindow) with no title-bar buttons;
// on one main display at (0, 0) with a menu bar and the Dock, so that its
// visible frame is smaller than its bounds.
#include <string>
#include <utility>

#include "ToviPlatform/Desktop/tests/ContractReads.h"

namespace ToviPlatform::Contract {

class WindowsContract : public ContractReads {
protected:
    const Rect documentFrame = makeRect(200, 150, 600, 400);

    void SetUp() override {
        ContractReads::SetUp();
        if (IsSkipped()) return;
        document = windowTitled("Document");
        ASSERT_FALSE(document.isNull());
        auto screens = desk->windows().displays();
        ASSERT_FALSE(screens.empty());
        display = screens.front();
    }
    Element windowTitled(const std::string& title) {
        for (const auto& w : list(app, AXAttr::windows))
            if (text(*w.as<Element>(), AXAttr::title) == title) return *w.as<Element>();
        return {};
    }
    // Whether the window server lists the window on screen.
    bool onScreen(std::uint32_t number) {
        auto rows = desk->windows().copyWindowInfo(WindowListOption::onScreenOnly);
        if (!rows) return false;
        for (const auto& row : *rows) {
            auto it = row.find(std::string(WindowKey::number));
            if (it != row.end() && it->second.number() == number) return true;
        }
        return false;
    }
    std::uint32_t number(const Element& window) { return ax->getWindow(window).value.value_or(0); }
    AXError pressButton(std::string_view attribute) {
        return ax->performAction(element(document, attribute), AXAction::press);
    }

    Element document;
    Display display;
};

TEST_P(WindowsContract, TheTitleBarButtonsAreAttributesOfTheirWindow) {
    const std::pair<std::string_view, std::string_view> buttons[] = {
        {AXAttr::closeButton, AXSubroles::closeButton},
        {AXAttr::minimizeButton, AXSubroles::minimizeButton},
        {AXAttr::zoomButton, AXSubroles::zoomButton},
    };
    Element palette = windowTitled("Palette");
    ASSERT_FALSE(palette.isNull());
    for (const auto& [attribute, subrole] : buttons) {
        Element button = element(document, attribute);
        ASSERT_FALSE(button.isNull()) << attribute;
        EXPECT_EQ(text(button, AXAttr::role), AXRoles::button) << attribute;
        EXPECT_EQ(text(button, AXAttr::subrole), subrole) << attribute;
        EXPECT_EQ(element(button, AXAttr::window), document) << attribute;
        EXPECT_TRUE(frame(document).contains(frame(button).center())) << attribute;
        EXPECT_TRUE(element(palette, attribute).isNull()) << "the palette has no " << attribute;
    }
}

TEST_P(WindowsContract, TheCloseButtonClosesItsWindow) {
    const std::uint32_t n = number(document);
    ASSERT_TRUE(onScreen(n));
    ASSERT_EQ(pressButton(AXAttr::closeButton), AXErrors::success);
    EXPECT_TRUE(windowTitled("Document").isNull());
    EXPECT_FALSE(onScreen(n));
    EXPECT_FALSE(windowTitled("Palette").isNull());
}

TEST_P(WindowsContract, TheMinimizeButtonMinimizesAndSettingItBackRestores) {
    const std::uint32_t n = number(document);
    ASSERT_EQ(pressButton(AXAttr::minimizeButton), AXErrors::success);
    EXPECT_EQ(flag(document, AXAttr::minimized), true);
    EXPECT_FALSE(onScreen(n));
    ASSERT_EQ(ax->setAttributeValue(document, AXAttr::minimized, AttributeValue(false)), AXErrors::success);
    EXPECT_EQ(flag(document, AXAttr::minimized), false);
    EXPECT_TRUE(onScreen(n));
    EXPECT_EQ(frame(document), documentFrame);
}

TEST_P(WindowsContract, TheZoomButtonFillsTheVisibleFrameAndGivesTheFrameBack) {
    ASSERT_EQ(frame(document), documentFrame);
    ASSERT_EQ(pressButton(AXAttr::zoomButton), AXErrors::success);
    EXPECT_EQ(frame(document), display.visibleFrame);
    ASSERT_EQ(pressButton(AXAttr::zoomButton), AXErrors::success);
    EXPECT_EQ(frame(document), documentFrame);
}

TEST_P(WindowsContract, FullScreenCoversTheDisplayAndLeavingItGivesTheFrameBack) {
    EXPECT_EQ(flag(document, AXAttr::fullScreen), false);
    auto settable = ax->isAttributeSettable(document, AXAttr::fullScreen);
    ASSERT_TRUE(settable.ok());
    EXPECT_TRUE(*settable.value);
    ASSERT_EQ(ax->setAttributeValue(document, AXAttr::fullScreen, AttributeValue(true)), AXErrors::success);
    EXPECT_EQ(flag(document, AXAttr::fullScreen), true);
    EXPECT_EQ(frame(document), display.bounds);
    ASSERT_EQ(ax->setAttributeValue(document, AXAttr::fullScreen, AttributeValue(false)), AXErrors::success);
    EXPECT_EQ(flag(document, AXAttr::fullScreen), false);
    EXPECT_EQ(frame(document), documentFrame);
}

TEST_P(WindowsContract, ClicksOnTheTitleBarButtonsDoWhatTheirPressesDo) {
    click(frame(element(document, AXAttr::zoomButton)).center());
    EXPECT_EQ(frame(document), display.visibleFrame);
    // The buttons moved with the window.
    click(frame(element(document, AXAttr::zoomButton)).center());
    EXPECT_EQ(frame(document), documentFrame);
    const std::uint32_t n = number(document);
    click(frame(element(document, AXAttr::closeButton)).center());
    EXPECT_FALSE(onScreen(n));
    EXPECT_TRUE(windowTitled("Document").isNull());
}

}  // namespace ToviPlatform::Contract
