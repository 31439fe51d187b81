/*
 * Checks the dock: which answer card it shows, its texts, the guard on the confirmation's yes, and
 * what Escape does in the main window. ConfirmCardModel starts its guard in shown() and sends
 * answers through the model, where the fixture records them. Time moves when a test calls
 * advance() on the scheduler, so the half second is tested without waiting. The Escape rule is a
 * plain function and is tested as a table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviUI/ViewLogic/DockRules.h"
#include "ToviUI/ViewLogic/EscapeRule.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

using Dock = ViewFixture;

TEST_F(Dock, AConfirmationHidesAQuestion) {
    EXPECT_EQ(dockAnswer(model), DockAnswer::none);
    model.question.set("");
    EXPECT_EQ(dockAnswer(model), DockAnswer::question);
    // The question is covered, not dropped: it is still set below the confirmation and comes back
    // when that closes. Even the empty text used here counts as a question.
    model.confirm.set(UIConfirm{.id = "C"});
    EXPECT_EQ(dockAnswer(model), DockAnswer::confirmation);
    model.confirm.set(std::nullopt);
    EXPECT_EQ(dockAnswer(model), DockAnswer::question);
}

TEST_F(Dock, TextsAndNotes) {
    EXPECT_FALSE(showsPartial(model));
    model.partial.set("open the");
    EXPECT_TRUE(showsPartial(model));
    EXPECT_EQ(partialAccessibilityLabel("open the"), "Hearing: open the");
    EXPECT_EQ(confirmAccessibilityLabel(UIConfirm{.id = "C", .question = "Send it?"}), "Confirmation: Send it?");
    EXPECT_EQ(keyCapText("return"), "⏎");
    EXPECT_EQ(keyCapText("esc"), "esc");
    for (UIAutonomy level : {UIAutonomy::careful, UIAutonomy::balanced, UIAutonomy::autonomous})
        EXPECT_EQ(modeNote(level), std::nullopt) << rawValue(level);
    EXPECT_EQ(modeNote(UIAutonomy::guide),
              (ModeNote{.text = "Guide · You control the screen", .symbol = "hand.point.up.left"}));
    EXPECT_EQ(modeNote(UIAutonomy::review), (ModeNote{.text = "Review each step", .symbol = "hand.raised"}));
}

TEST_F(Dock, YesIsDroppedInTheFirstHalfSecond) {
    ConfirmCardModel card(model, scheduler);
    card.shown("C1");
    scheduler->advance(0.3);
    card.yes();
    EXPECT_TRUE(take().empty());
    // Now 0.6 have passed and the second press goes through. One answer is recorded, so the early
    // press was dropped and not kept for later.
    scheduler->advance(0.3);
    card.yes();
    EXPECT_EQ(take(), (std::vector<std::string>{"answerConfirm yes"}));
}

TEST_F(Dock, ANewConfirmationRestartsTheGuardAndFocusesNo) {
    ConfirmCardModel card(model, scheduler);
    card.shown("C1");
    // Lets the guard of C1 run out, so whatever holds yes back below is the new guard of C2.
    scheduler->advance(1);
    card.focus(ConfirmCardModel::Choice::yes);
    card.shown("C2");
    EXPECT_EQ(card.focus(), ConfirmCardModel::Choice::no);
    card.focus(ConfirmCardModel::Choice::yes);
    EXPECT_TRUE(card.returnKey());
    scheduler->advance(0.49);
    card.yes();
    EXPECT_TRUE(take().empty());
    // Brings the time since C2 to 0.5, where the guard ends. Return is still taken without an
    // answer, even with yes focused; the direct yes() is what sends it.
    scheduler->advance(0.01);
    EXPECT_TRUE(card.returnKey());
    EXPECT_TRUE(take().empty());
    card.yes();
    EXPECT_EQ(take(), (std::vector<std::string>{"answerConfirm yes"}));
}

TEST_F(Dock, NoIsNeverGuardedAndReturnOnNoSendsNothing) {
    ConfirmCardModel card(model, scheduler);
    card.shown("C1");
    EXPECT_TRUE(card.returnKey());
    EXPECT_TRUE(take().empty());
    card.no();
    EXPECT_EQ(take(), (std::vector<std::string>{"answerConfirm no"}));
}

TEST_F(Dock, TheGuardTimerEndsWithTheCard) {
    {
        ConfirmCardModel card(model, scheduler);
        card.shown("C1");
    }
    // The card is gone, so its timer must be too. One left pending would fire in the advance()
    // below and reach a destroyed object.
    EXPECT_EQ(scheduler->pendingCount(), 0U);
    scheduler->advance(1);
}

TEST(MainWindowEscape, AConfirmationIsDeclinedEvenWhileATaskRunsAndAQuestionIsLeftAlone) {
    struct Case {
        EscapeMoment moment;
        EscapeOutcome outcome;
    };
    // A confirmation comes first, then anything that can be stopped, a running task or a reply
    // being read. A question never decides: alone it passes the key on, and with a task running
    // Escape stops the task.
    const Case cases[] = {
        {{.confirmOpen = true, .running = true}, EscapeOutcome::declineConfirm},
        {{.confirmOpen = true}, EscapeOutcome::declineConfirm},
        {{.questionOpen = true}, EscapeOutcome::passOn},
        {{.questionOpen = true, .running = true}, EscapeOutcome::stop},
        {{.running = true}, EscapeOutcome::stop},
        {{.readingReply = true}, EscapeOutcome::stop},
        {{}, EscapeOutcome::passOn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainWindowEscape(c.moment), c.outcome)
            << c.moment.confirmOpen << c.moment.questionOpen << c.moment.running << c.moment.readingReply;
}

}  // namespace
}  // namespace ToviUI
