/*
 * Checks what the bar shows for a given AppModel: its single status, the current step, the server
 * dot, the stop button and the guard on a yes. Each test sets values on the fixture's model and
 * asks BarContent again, with no refresh between the two. Several tests change one value at a time
 * and leave the others set, so each expectation shows which value takes precedence.
 */
#include <gtest/gtest.h>

#include "ToviUI/ViewLogic/BarContent.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

using BarContent::Status;

class BarStatus : public ViewFixture {
protected:
    // Makes a running task that differs between tests only in its steps. The model's isRunning
    // flag is separate and has to be set by the test.
    UITask running(std::vector<UIStep> steps) {
        return {.id = "T", .text = "Open Notes", .state = UITaskState::running, .steps = std::move(steps)};
    }
};

// Goes from the lowest rank to the highest: step, partial speech, message, question, confirmation.
// Nothing set earlier is removed, so every new value has to win over all those before it.
TEST_F(BarStatus, TheFirstCaseThatAppliesInItsOrder) {
    model.isRunning.set(true);
    model.tasks.set({task("A", UITaskState::done), running({{.symbol = "cursorarrow.click", .title = "Click Save"}})});
    // The step's own symbol beside its title.
    EXPECT_EQ(
        BarContent::status(model, false),
        (Status{.kind = Status::Kind::step, .symbol = "cursorarrow.click", .tint = "secondary", .text = "Click Save"}));
    model.partial.set("open the");
    EXPECT_EQ(BarContent::status(model, false),
              (Status{.kind = Status::Kind::partial, .symbol = "waveform", .tint = "teal", .text = "open the"}));
    (void)model.showMessage("Mail is not installed.", UIMessageKind::failure);
    // The message takes the main text, and the words heard so far move to the partial field
    // instead of being lost.
    EXPECT_EQ(BarContent::status(model, false), (Status{.kind = Status::Kind::message,
                                                        .symbol = "exclamationmark.triangle.fill",
                                                        .tint = "orange",
                                                        .text = "Mail is not installed.",
                                                        .partial = "open the"}));
    // Summoned, the field takes the place of a message.
    EXPECT_EQ(BarContent::status(model, true).kind, Status::Kind::partial);
    model.question.set("Which folder?");
    EXPECT_EQ(BarContent::status(model, false).kind, Status::Kind::question);
    model.confirm.set(UIConfirm{.id = "C", .question = "Delete it?"});
    // Fields left out of the expected Status must hold their defaults. The failure message and the
    // partial speech are still set in the model, yet neither may appear beside the confirmation.
    EXPECT_EQ(BarContent::status(model, false), (Status{.kind = Status::Kind::confirm, .text = "Delete it?"}));
}

// Only the kind of message differs between the two halves: a notice becomes the note under the
// confirmation, and the failure that follows leaves the note empty.
TEST_F(BarStatus, ANoticeIsTheNoteUnderAConfirmation) {
    (void)model.showMessage("Guide mode: I ask before every step.", UIMessageKind::notice);
    model.confirm.set(UIConfirm{.id = "C", .question = "Delete it?"});
    EXPECT_EQ(BarContent::status(model, false).note, "Guide mode: I ask before every step.");
    (void)model.showMessage("It failed.", UIMessageKind::failure);
    EXPECT_EQ(BarContent::status(model, false).note, "");
}

// The reply of a done task with a declined step says so under it, with the raised hand.
TEST_F(BarStatus, TheReplyOfATaskWithADeclinedStepNamesTheStep) {
    // A local copy: edits to it reach the model only through the next tasks.set.
    UITask paid = task("A", UITaskState::done);
    paid.declined = "Pay declined";
    model.tasks.set({paid});
    (void)model.showMessage("I did not click Pay: you said no.", UIMessageKind::reply);
    EXPECT_EQ(BarContent::status(model, false), (Status{.kind = Status::Kind::message,
                                                        .symbol = "hand.raised",
                                                        .tint = "ember",
                                                        .text = "I did not click Pay: you said no.",
                                                        .note = "Done \u00B7 Pay declined"}));
    // The message stays the same while the declined step goes, so the change back to the ordinary
    // reply symbol comes from the task alone.
    paid.declined.clear();
    model.tasks.set({paid});
    EXPECT_EQ(BarContent::status(model, false).symbol, "text.bubble.fill");
    EXPECT_EQ(BarContent::status(model, false).note, "");
}

TEST_F(BarStatus, ARunningTaskWithoutStepsShowsTheStatusLine) {
    model.isRunning.set(true);
    model.tasks.set({running({})});
    EXPECT_EQ(BarContent::status(model, false).kind, Status::Kind::status);
    EXPECT_FALSE(BarContent::currentStep(model));
    // The task is still marked running and now has a step, so the missing current step comes from
    // the model's flag alone.
    model.isRunning.set(false);
    model.tasks.set({running({{.title = "Click"}})});
    EXPECT_FALSE(BarContent::currentStep(model)) << "no step without a running task";
}

TEST_F(BarStatus, TheServerDotTheStopButtonAndTheYesGuard) {
    // Only Down and Failed call for the dot. Starting and Checking are passing states and, like Up
    // and NotApplicable, show none.
    const struct {
        UIModelServer server;
        bool dot;
    } servers[] = {{{UIModelServer::Down{}}, true},      {{UIModelServer::Failed{"no"}}, true},
                   {{UIModelServer::Starting{}}, false}, {{UIModelServer::Checking{}}, false},
                   {{UIModelServer::Up{}}, false},       {{UIModelServer::NotApplicable{}}, false}};
    for (const auto& c : servers) {
        model.modelServer.set(c.server);
        EXPECT_EQ(BarContent::serverDot(model), c.dot);
    }
    EXPECT_FALSE(BarContent::stopShown(model));
    // isRunning is not set in this test, so a reply being read is enough by itself to show the
    // stop button.
    model.readingReply.set("T1");
    EXPECT_TRUE(BarContent::stopShown(model));
    // A gap of 0.3 is too short and 0.5 is enough, which puts the limit above 0.3 and no higher
    // than 0.5. Both 10 and 10.5 are exact in binary, so rounding does not blur the second case.
    EXPECT_FALSE(BarContent::yesCounts(10, 10.3));
    EXPECT_TRUE(BarContent::yesCounts(10, 10.5));
}

}  // namespace
}  // namespace ToviUI
