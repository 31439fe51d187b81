/*
 * Drives ComposerModel through edits, keys and changes of the shared model and router, then checks
 * its texts, flags and focus tick. ViewFixture supplies that model and router and records outgoing
 * calls as strings; take() returns the record and empties it, so an earlier call must be taken out
 * before a later step is checked alone. Focus requests show up as a rising tick, not as a call.
 * The first two tests are plain tables for the rules on Return and on the keyboard coming back,
 * and need no fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviUI/ViewLogic/ComposerRules.h"
#include "ToviUI/ViewLogic/FocusReturn.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

using Composer = ViewFixture;

TEST(ComposerReturn, AComposingInputMethodKeepsReturnWithOrWithoutShift) {
    struct Case {
        bool shift;
        bool composing;
        ReturnUse use;
    };
    // Composing is decided before Shift: with both set the expected use is composing, not
    // lineBreak, because Return then belongs to the input method. A failure prints the two flags
    // as digits, so 10 means Shift without composing.
    for (const Case& c : {Case{false, false, ReturnUse::submit}, Case{true, false, ReturnUse::lineBreak},
                          Case{false, true, ReturnUse::composing}, Case{true, true, ReturnUse::composing}})
        EXPECT_EQ(returnUse(c.shift, c.composing), c.use) << c.shift << c.composing;
}

// The keyboard comes back to the composer only from a control that went
// away, only when it went nowhere else, and only while the composer shows.
TEST(ComposerFocus, ComesBackOnlyFromAControlThatWentAwayToNoOtherControl) {
    using enum FocusHolder;
    struct Case {
        const char* what;
        FocusMove move;
        bool returns;
    };
    // Each move reads as who held the keyboard, whether that holder went away, who holds it now,
    // and whether the composer shows. The first two rows are the ones that return; the rest break
    // one or more of the conditions. In the Tab row, for instance, the old control did not go away
    // and another control now has the keyboard.
    const Case cases[] = {
        {"a pressed button hidden, the keyboard on its scope", {control, true, scope, true}, true},
        {"a control destroyed, the keyboard on nothing", {control, true, nothing, true}, true},
        {"on another page, where no composer shows", {control, true, scope, false}, false},
        {"Tab or a click moved it to a control that stays", {control, false, control, true}, false},
        {"a hidden control whose keyboard went on to another control", {control, true, control, true}, false},
        {"a scope that went away", {scope, true, nothing, true}, false},
        {"the window lost the keyboard, the control still there", {control, false, nothing, true}, false},
        {"nothing held it before", {nothing, false, scope, true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(focusReturnsToComposer(c.move), c.returns) << c.what;
}

TEST_F(Composer, SpacesOnlyAreTextButNothingToSend) {
    ComposerModel composer(model, router);
    composer.edit("   ");
    EXPECT_FALSE(composer.showsPlaceholder());
    EXPECT_FALSE(composer.hasText());
    EXPECT_FALSE(composer.sendEnabled());
    EXPECT_FALSE(composer.sendAffirms());
    // Return counts as handled although nothing is sent, and the text stays three spaces, so no
    // line break slips in.
    EXPECT_TRUE(composer.key(ComposerModel::Key::returnKey));
    EXPECT_EQ(composer.text(), "   ");
    // Typing is announced even for bare spaces; being sendable is a separate test.
    EXPECT_EQ(take(), (std::vector<std::string>{"typingBegan"}));
}

TEST_F(Composer, SubmitSendsTheTrimmedTextAndClears) {
    ComposerModel composer(model, router);
    composer.edit("  hello \n");
    // Drops the typingBegan of the edit, so the next check sees what submit() sends and nothing
    // else.
    take();
    composer.submit();
    EXPECT_EQ(take(), (std::vector<std::string>{"submit hello"}));
    EXPECT_EQ(composer.text(), "");
    EXPECT_TRUE(composer.showsPlaceholder());
}

TEST_F(Composer, AnOpenQuestionTakesTheWordsAsItsAnswer) {
    ComposerModel composer(model, router);
    model.question.set("Which file?");
    composer.edit("the second");
    EXPECT_TRUE(take().empty());  // no typingBegan for an answer
    EXPECT_EQ(composer.placeholder(), "Your answer");
    EXPECT_EQ(composer.sendHelp(), "Answer (Return)");
    EXPECT_EQ(composer.sendLabel(), "Answer");
    EXPECT_EQ(composer.accessibilityLabel(), "Answer");
    // Return follows the open question: the words go out as answerQuestion, where without a
    // question they would be a submit.
    composer.key(ComposerModel::Key::returnKey);
    EXPECT_EQ(take(), (std::vector<std::string>{"answerQuestion the second"}));
}

TEST_F(Composer, TextsForIdleAndRunning) {
    ComposerModel composer(model, router);
    EXPECT_EQ(composer.placeholder(), "Ask Lanternfly to do something");
    EXPECT_EQ(composer.sendHelp(), "Send (Return). Shift-Return for a new line.");
    EXPECT_EQ(composer.accessibilityLabel(), "Request");
    EXPECT_EQ(composer.sendLabel(), "Send");
    EXPECT_TRUE(composer.showsSend());
    EXPECT_FALSE(composer.showsStop());
    // The composer is told nothing here; its texts and buttons follow the model it was built with.
    model.isRunning.set(true);
    EXPECT_EQ(composer.placeholder(), "Add to the task, or press Esc to stop");
    // Only stop while the field is empty; typing brings send back beside it.
    EXPECT_FALSE(composer.showsSend());
    EXPECT_TRUE(composer.showsStop());
    composer.edit("also save it");
    EXPECT_TRUE(composer.showsSend());
    EXPECT_EQ(composer.sendHelp(), "Send to the running task (Return)");
}

TEST_F(Composer, AnOpenConfirmationHidesTheEscapeCapAndTypingIsNotAnnounced) {
    ComposerModel composer(model, router);
    EXPECT_TRUE(composer.stopShowsEscape());
    model.confirm.set(UIConfirm{.id = "C"});
    EXPECT_FALSE(composer.stopShowsEscape());
    composer.edit("h");
    EXPECT_TRUE(take().empty());
    // With the confirmation closed, going from "h" to "he" is announced although the field was not
    // empty before. The repeat and the clearing add nothing, so three edits leave one typingBegan.
    model.confirm.set(std::nullopt);
    composer.edit("he");
    composer.edit("he");  // no change, no call
    composer.edit("");
    EXPECT_EQ(take(), (std::vector<std::string>{"typingBegan"}));
}

TEST_F(Composer, ShiftReturnIsANewLineAndEscapeIsLeftToTheWindow) {
    ComposerModel composer(model, router);
    composer.edit("one");
    // The result says whether the composer used the key. True keeps Shift-Return here; false lets
    // Escape travel on to the window, with the text untouched.
    EXPECT_TRUE(composer.key(ComposerModel::Key::shiftReturn));
    EXPECT_EQ(composer.text(), "one\n");
    EXPECT_FALSE(composer.key(ComposerModel::Key::escape));
    EXPECT_EQ(composer.text(), "one\n");
}

TEST_F(Composer, APrefillReplacesTheTextEmptiesTheRouterAndTakesFocus) {
    // Set before the composer exists, so no change notice can reach it. The constructor leaves the
    // prefill alone and appeared() picks it up.
    router.composerPrefill.set("set before the composer shows");
    ComposerModel composer(model, router);
    EXPECT_EQ(composer.text(), "");
    composer.appeared();
    EXPECT_EQ(composer.text(), "set before the composer shows");
    // Taking a prefill empties the router, so the same text is not put in again over what the user
    // types later.
    EXPECT_EQ(router.composerPrefill.get(), std::nullopt);
    const auto shownTick = composer.focusTick();
    EXPECT_EQ(shownTick, 2);  // the appearance and the prefill
    composer.edit("typed");
    // This time the composer is already shown and takes the prefill as soon as it is set,
    // replacing "typed" without another appeared().
    router.composerPrefill.set("Describe what is on my screen");
    EXPECT_EQ(composer.text(), "Describe what is on my screen");
    EXPECT_EQ(router.composerPrefill.get(), std::nullopt);
    EXPECT_EQ(composer.focusTick(), shownTick + 1);
    router.focusComposer();
    EXPECT_EQ(composer.focusTick(), shownTick + 2);
}

TEST_F(Composer, ANewQuestionTakesFocusAndClearingItDoesNot) {
    ComposerModel composer(model, router);
    // The tick goes from 0 to 1 without appeared(), so the question itself asks for focus.
    model.question.set("Which?");
    EXPECT_EQ(composer.focusTick(), 1);
    model.question.set(std::nullopt);
    EXPECT_EQ(composer.focusTick(), 1);
}

TEST_F(Composer, TheFieldGrowsToItsLimitAndIgnoresSmallChanges) {
    EXPECT_EQ(ComposerModel::wantedHeight(0, 17), 17);  // an empty field is one line
    // The height follows the content between one line and a cap of 140: 0 becomes 17, 51 stays 51
    // and 400 becomes 140.
    EXPECT_EQ(ComposerModel::wantedHeight(51, 17), 51);
    EXPECT_EQ(ComposerModel::wantedHeight(400, 17), 140);
    // A difference of exactly 0.5 is still ignored; 0.6 counts.
    EXPECT_FALSE(ComposerModel::heightChanged(20, 20.5));
    EXPECT_TRUE(ComposerModel::heightChanged(20, 20.6));
}

}  // namespace
}  // namespace ToviUI

namespace ToviUI {
namespace {

TEST_F(Composer, StopStopsTheWorkAndKeepsTheKeyboardInTheComposer) {
    ComposerModel composer(model, router);
    model.isRunning.set(true);
    // Read after the task starts, so the one step up below comes from stop() alone.
    const auto tick = composer.focusTick();
    composer.stop();
    EXPECT_EQ(take(), (std::vector<std::string>{"stop"}));
    EXPECT_EQ(composer.focusTick(), tick + 1);
}

}  // namespace
}  // namespace ToviUI
