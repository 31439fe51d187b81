// The Menus suite against this machine's desktop: its scene in the fixture
// app on an X stage of its own. A test the host cannot stage skips with its
// reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/MenusContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Contract {
namespace {

// Runs the shared menu tests against a Qt scene, then adds one test that reads shortcuts from the
// File menu and presses them. Both suites are instantiated with the same factory, so they get the
// same scene, the same table of skip reasons and the same wait for the app. The added fixture
// derives from the shared one to reuse its helpers for walking menus and finding items by title.
std::unique_ptr<ContractHarness> makeMenusHarness() {
    return Linux::hostHarness(
        "menus",
        {{"TheAppleMenuComesFirstAndTheAppsMenuSecond",
          "this desktop's menu bars hold the app's own menus only: no Apple menu and no app menu before them"},
         {"ARightClickOpensTheContextMenuWhereThePointerIs",
          "Qt serves a context menu as a pop-up outside its app's tree, a child of no element, and runs an item "
          "pressed over AT-SPI leaving that pop-up open, with no action that closes it"},
         {"ShowMenuOpensTheContextMenuAndCancelClosesIt",
          "Qt gives a widget with a context menu no action that shows it over AT-SPI"}},
        {.waitsForTheApp = true});
}

INSTANTIATE_TEST_SUITE_P(Host, MenusContract, ::testing::Values(HarnessFactory(makeMenusHarness)));

// Qt's items' key equivalents read, and their keys run them once the app
// has taken them.
class HostMenusKeys : public MenusContract {};

TEST_P(HostMenusKeys, QtItemsKeyEquivalentsAreReadAndTheirKeysRunThem) {
    struct Case {
        std::string title;
        std::string character;
        std::int64_t modifiers;
        std::uint16_t keyCode;
        std::uint64_t flags;
        std::string status;
    };
    // The modifiers number leaves Command implied: 0 goes with Command alone, 1 with Command and
    // Shift. The flags spell out both, since they are what is posted.
    const Case cases[] = {
        {.title = "New",
         .character = "N",
         .modifiers = 0,
         .keyCode = keyN,
         .flags = EventFlags::command,
         .status = "new"},
        {.title = "Save As…",
         .character = "S",
         .modifiers = 1,
         .keyCode = keyS,
         .flags = EventFlags::command | EventFlags::shift,
         .status = "save as"},
    };
    ASSERT_EQ(walk({"File"}), AXErrors::success);
    for (const Case& c : cases) {
        Element item = titled(menuOf(file()), c.title);
        // The lookup uses the bare title, so an item whose title still carried its shortcut text
        // would come back null and stop the test here.
        ASSERT_FALSE(item.isNull()) << c.title << " is not titled without its shortcut";
        EXPECT_EQ(text(item, AXAttr::menuItemCmdChar), c.character) << c.title;
        auto modifiers = ax->copyAttributeValue(item, AXAttr::menuItemCmdModifiers);
        // This must be an assertion that stops the test, because the next line dereferences the
        // value.
        ASSERT_TRUE(modifiers.ok() && modifiers.value) << c.title;
        EXPECT_EQ(modifiers.value->number(), c.modifiers) << c.title;
    }
    auto none = ax->copyAttributeValue(titled(menuOf(file()), "Open Recent"), AXAttr::menuItemCmdChar);
    EXPECT_EQ(none.error, AXErrors::noValue) << "an item of no shortcut shows none";
    // The menu is cancelled before any key is posted, so the status changes below come from the
    // shortcuts and not from an open menu.
    ASSERT_EQ(ax->performAction(menuOf(file()), AXAction::cancel), AXErrors::success);
    for (const Case& c : cases) {
        key(c.keyCode, c.flags);
        // The app handles the key in its own time, so the status is polled. The two expected texts
        // differ, so "new" left from the first case cannot satisfy the second.
        EXPECT_TRUE(ToviTesting::eventually([&] { return text(status) == c.status; })) << c.title;
    }
}

INSTANTIATE_TEST_SUITE_P(Host, HostMenusKeys, ::testing::Values(HarnessFactory(makeMenusHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
