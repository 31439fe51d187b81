// The Menus suite against this machine's desktop: its scene in the fixture
// app on an X stage of its own. A test the host cannot stage skips with its
// reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/MenusContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

constexpr const char* noCancel =
    "the host back-end has no AXCancel yet: neither AT-SPI nor Qt's menus offer an action that closes a menu";

std::unique_ptr<ContractHarness> makeMenusHarness() {
    return Linux::hostHarness(
        "menus",
        {{"TheAppleMenuComesFirstAndTheAppsMenuSecond",
          "this desktop's menu bars hold the app's own menus only: no Apple menu and no app menu before them"},
         {"ASubmenuOpensBesideItsItemAndTheMenusAboveStayOpen",
          "Qt tells an open menu over AT-SPI only by its active item's focus, which walking into a submenu moves "
          "off the menu bar's item, and a leaf pressed leaves its menus open"},
         {"AnItemWithASubmenuShowsItsMenuWhileClosed", noCancel},
         {"PressingALeafRunsItAndClosesTheMenus",
          "Qt runs a menu item pressed over AT-SPI and leaves its menus open, and the host back-end does not close "
          "them yet"},
         {"CancelClosesTheMenuAnElementOpened", noCancel},
         {"ADisabledItemRefusesItsPressAndItsKey", noCancel},
         {"KeyEquivalentsAreShownAndHonoured",
          "the host back-end reads no key equivalents yet (AXMenuItemCmdChar from the Action interface's key "
          "bindings)"},
         {"ARightClickOpensTheContextMenuWhereThePointerIs",
          "Qt serves a context menu as a window of its own over AT-SPI, not as a child of the element it opened "
          "from, and the host back-end does not tie them yet"},
         {"ShowMenuOpensTheContextMenuAndCancelClosesIt",
          "Qt gives a widget with a context menu no action that shows it over AT-SPI"}});
}

INSTANTIATE_TEST_SUITE_P(Host, MenusContract, ::testing::Values(HarnessFactory(makeMenusHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
