// The Controls suite against this machine's desktop: its scene in the fixture
// app on an X stage of its own. A test the host cannot stage skips with its
// reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/ControlsContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

// Shared by the three skipped tests that open or close a row, so that each of them gives the same
// reason.
constexpr const char* noDisclosure =
    "Qt 6.4's tree items offer one action over AT-SPI, Toggle (select or deselect), and no disclosure triangle: "
    "nothing there expands or collapses a row, so AXDisclosing cannot be set";

// Kept apart from noDisclosure because here the selection itself can be set. What fails is the
// step after it, since the keys do not start from the row just selected.
constexpr const char* noKeysFromTheSelection =
    "Qt keeps a tree's current row, where its arrow keys start, apart from its selection, and serves no way over "
    "AT-SPI to move that row or give the view the keyboard: after AXSelectedRows is set, the keys go from Qt's "
    "current row in whatever holds the keyboard";

// Registered below as a function, so no stage is started while the tests are being registered,
// only when the factory is called.
std::unique_ptr<ContractHarness> makeControlsHarness() {
    // The plain scene name picks the overload that wraps it in a HostScene with no other apps, no
    // desktop entries and no workspace. Each key must equal the test's name exactly, because
    // cannotStage looks it up as it stands: a key that matches nothing skips nothing. When no
    // stage can stand, this map goes unused and every test gets the stage's own reason. As
    // pathsChange is set, an element at an unknown path, such as a row just shown, has the app's
    // paths read again before its identifier is told.
    return Linux::hostHarness(
        "controls",
        {{"APopUpButtonPressedShowsItsOptionsAndTakesTheOnePressed",
          "Qt's combo box takes an option only from a click or a key in its open list: the option's one action over "
          "AT-SPI, Toggle, selects it in the list and leaves the box's choice as it was"},
         {"APopUpMenuCancelledKeepsWhatTheButtonShows",
          "Qt's list of a combo box's options offers no action over AT-SPI, so the host back-end has no AXCancel "
          "for it"},
         {"APullDownMenuHangsBelowItsButtonAndRunsTheItemPressed",
          "Qt's tool button offers only ShowMenu over AT-SPI, and its menu is a window of its own, not the button's "
          "child"},
         {"DisclosingARowShowsItsChildrenAndCollapsingHidesThem", noDisclosure},
         {"ArrowKeysOnASelectedRowDiscloseFoldAndMove", noKeysFromTheSelection},
         {"ARowsDisclosureTrianglePressedOpensAndClosesIt", noDisclosure},
         {"CollapsingARowWithTheSelectionInsideSelectsTheRow", noDisclosure},
         {"AComboBoxShowsItsListAndTakesAnOptionOrTypedText",
          "the host back-end reads Qt's editable combo box as an AXComboBox but cannot set its AXExpanded yet, and Qt "
          "serves no button among its children for a click to open its list"},
         {"AnItemOpensThroughAXOpen",
          "Qt's tree items offer only Toggle over AT-SPI (select or deselect), no action that opens an item, so "
          "AXOpen has nothing to run on this host"},
         {"AHelpTagShowsWhileThePointerRestsOverItsElement",
          "Qt's tool tip is a window of its own: the host back-end reads it as an AXHelpTag among the app's windows, "
          "not among the children of the window it helps in, where the suite looks for it"},
         {"APointerPassingByShowsNoHelpTag",
          "this host has no virtual time to move the pointer on sooner than the tool tip's delay"}},
        {.waitsForTheApp = true, .pathsChange = true});
}

// The prefix Host begins the full name of each test instantiated here, which is what a test filter
// has to match.
INSTANTIATE_TEST_SUITE_P(Host, ControlsContract, ::testing::Values(HarnessFactory(makeControlsHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
