// The TextEditing suite against this machine's desktop: its scene in the
// fixture app on an X stage of its own, each post handled by the app before
// it returns. A test the host cannot stage skips with its reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/TextEditingContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

std::unique_ptr<ContractHarness> makeTextHarness() {
    return Linux::hostHarness(
        "textediting",
        {{"ArrowsMoveTheCaretAndShiftArrowsSelect",
          "this desktop's text keys are not the Mac's (a word is Ctrl+arrow, a line's ends Home and End, the "
          "document's Ctrl+Home and Ctrl+End), and the host back-end posts Option as Alt and Command as Control "
          "without turning the Mac's caret chords into this desktop's"},
         {"DeleteAndForwardDeleteTakeWholeClusters",
          "Qt's line edit deletes by clusters of its own: after \"ae\u0301🇫🇷z\" and two ←, forward delete "
          "leaves \"aez\" where the Mac leaves \"ae\u0301z\""},
         {"UndoTakesBackTypingAsOneAndRedoPutsItBack",
          "Qt's text view brings nothing back on Ctrl+Shift+Z (what ⇧⌘Z posts here) after three undos, and an "
          "undone cut leaves the caret after the text rather than the text selected"}},
        {.waitsForTheApp = true});
}

INSTANTIATE_TEST_SUITE_P(Host, TextEditingContract, ::testing::Values(HarnessFactory(makeTextHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
