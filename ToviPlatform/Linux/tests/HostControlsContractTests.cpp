// The Controls suite against this machine's desktop: its scene in the fixture
// app on an X stage of its own. A test the host cannot stage skips with its
// reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/ControlsContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

constexpr const char* popUpList =
    "Qt serves a combo box's options as an AT-SPI list of labels, which the host back-end does not read as the "
    "pop-up's AXMenu of items yet";
constexpr const char* noRows =
    "Qt serves a tree widget's items as table cells over AT-SPI, which the host back-end does not read as the "
    "outline's rows (AXRows, AXDisclosing) yet";
constexpr const char* unidentifiedItems =
    "the fixture app's tree items go unidentified over AT-SPI: the object paths it tells for them are not the ones "
    "the bus serves";

std::unique_ptr<ContractHarness> makeControlsHarness() {
    return Linux::hostHarness(
        "controls",
        {{"APopUpButtonPressedShowsItsOptionsAndTakesTheOnePressed", popUpList},
         {"APopUpMenuCancelledKeepsWhatTheButtonShows", popUpList},
         {"APopUpOpensItsMenuOnAXShowMenuToo", popUpList},
         {"ADisabledPopUpOpensNoMenuAndKeepsWhatItShows",
          "with Qt's options read as an AXList and not an AXMenu, a menu that opened would go unseen and the test "
          "would prove nothing"},
         {"APullDownMenuHangsBelowItsButtonAndRunsTheItemPressed",
          "Qt's tool button offers only ShowMenu over AT-SPI, and its menu is a window of its own, not the button's "
          "child"},
         {"APopUpClickedOpensWhereItsOptionsCanBeClicked", popUpList},
         {"DisclosingARowShowsItsChildrenAndCollapsingHidesThem", noRows},
         {"ARowsDisclosureTrianglePressedOpensAndClosesIt", noRows},
         {"ArrowKeysOnASelectedRowDiscloseFoldAndMove", noRows},
         {"CollapsingARowWithTheSelectionInsideSelectsTheRow", noRows},
         {"RadioButtonsOfOneGroupExcludeEachOther",
          "the host back-end reads Qt's group box of radio buttons as an AXGroup, not an AXRadioGroup, yet"},
         {"AComboBoxShowsItsListAndTakesAnOptionOrTypedText",
          "the host back-end reads Qt's editable combo box as an AXPopUpButton and cannot set its AXExpanded yet"},
         {"AnItemOpensThroughAXOpen", unidentifiedItems},
         {"AnItemOpensOnADoubleClickAndOnlySelectsOnOne", unidentifiedItems},
         {"AHelpTagShowsWhileThePointerRestsOverItsElement",
          "Qt's tool tip is a window of its own with no identifier over AT-SPI, which the host back-end does not "
          "read as an AXHelpTag yet"},
         {"APointerPassingByShowsNoHelpTag",
          "this host has no virtual time to move the pointer on sooner than the tool tip's delay"},
         {"HoveringOverAnElementRevealsItsButton",
          "the fixture app's card reveals no button on hover: Qt Widgets have no such element of their own"}});
}

INSTANTIATE_TEST_SUITE_P(Host, ControlsContract, ::testing::Values(HarnessFactory(makeControlsHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
