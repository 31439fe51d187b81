/*
 * Exercises the rules behind the workflow page and the saved-workflow card by writing state into
 * the fixture's model and reading back what the page or card answers. Requests to the app end up
 * as strings, which `take()` returns in call order and clears. `accepts` decides whether the app
 * takes a request, and a refused request is still listed. Within a test the steps build on one
 * another, so the state left by earlier lines is part of each later check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviUI/ViewLogic/WorkflowRules.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

// The steps are identical copies because these tests depend only on how many there are. The page
// is bound to the fixture's model and router, so a value set on the model shows at the next
// question to the page.
class Workflows : public ViewFixture {
protected:
    static std::vector<UIWorkflowStep> steps(std::size_t count) {
        return std::vector<UIWorkflowStep>(count, UIWorkflowStep{.summary = "Open Calendar"});
    }
    WorkflowPage page{model, router};
};

// Two separate causes block the start area: the guide autonomy level and an open companion. The
// level is put back to balanced before the companion opens, so the second block can only come from
// the companion.
TEST_F(Workflows, TheActionArea) {
    EXPECT_EQ(page.area(), WorkflowPage::Area::start);
    EXPECT_TRUE(page.showsHint());
    model.settings.modify([](UISettings& s) { s.autonomy = UIAutonomy::guide; });
    EXPECT_EQ(page.area(), WorkflowPage::Area::blocked);
    model.settings.modify([](UISettings& s) { s.autonomy = UIAutonomy::balanced; });
    model.companionOpen.set(true);
    EXPECT_EQ(page.area(), WorkflowPage::Area::blocked);
    // An open recording keeps its panel even then.
    model.workflowDraft.set(steps(0));
    // The draft holds no steps here, yet it counts as a recording: its presence decides, not its
    // size.
    EXPECT_EQ(page.area(), WorkflowPage::Area::recording);
    EXPECT_FALSE(page.showsHint());
    model.workflowDraft.set(std::nullopt);
    model.workflows.set({UIWorkflow{.id = "W", .name = "Morning"}});
    EXPECT_FALSE(page.showsHint());
}

TEST_F(Workflows, BusyDisablesStartingAndChangingButNotLeaving) {
    // Each entry sets a single cause of being busy, and each is tried on a fresh model, so no
    // cause can hide behind another.
    const std::vector<std::function<void(AppModel&)>> busy = {
        [](AppModel& m) { m.isRunning.set(true); },
        [](AppModel& m) { m.confirm.set(UIConfirm{.id = "C"}); },
        [](AppModel& m) { m.question.set("Which?"); },
        [](AppModel& m) { m.replayingWorkflow.set(true); },
    };
    for (const auto& set : busy) {
        AppModel fresh(scheduler);
        // The new model needs the fixture's actions, or `take()` would see none of the calls made
        // through it.
        fresh.actions.set(model.actions.get());
        WorkflowPage busyPage(fresh, router);
        busyPage.name = "Morning";
        // Two steps and a name would satisfy finishing, which leaves the busy state as the reason
        // for the refusals below.
        fresh.workflowDraft.set(steps(2));
        set(fresh);
        EXPECT_FALSE(busyPage.startEnabled());
        EXPECT_FALSE(busyPage.pointEnabled());
        EXPECT_FALSE(busyPage.addStepEnabled());
        EXPECT_FALSE(busyPage.finishEnabled());
        EXPECT_TRUE(busyPage.cardBusy());
        // The methods are called even though their controls are disabled: the first three must
        // refuse by themselves, while discarding and cancelling a point still go through. The
        // exact list also relies on `take()` having emptied it in the previous round.
        busyPage.finish();
        busyPage.point();
        busyPage.addStep();
        busyPage.discard();
        busyPage.cancelPoint();
        EXPECT_EQ(take(), (std::vector<std::string>{"discardWorkflowRecording", "cancelWorkflowPoint"}));
    }
}

TEST_F(Workflows, FinishNeedsAStepAndANameAndSendsTheNameAsTyped) {
    model.workflowDraft.set(steps(0));
    page.name = "Morning";
    EXPECT_FALSE(page.finishEnabled());
    model.workflowDraft.set(steps(1));
    // A name made only of spaces and line breaks counts as no name.
    page.name = " \n ";
    EXPECT_FALSE(page.finishEnabled());
    page.name = "  Morning  ";
    EXPECT_TRUE(page.finishEnabled());
    // Steps and name are both in order now, so the active point alone holds finishing back.
    model.workflowPointActive.set(true);
    EXPECT_FALSE(page.finishEnabled());
    model.workflowPointActive.set(false);
    accepts = false;
    page.finish();
    EXPECT_EQ(page.name, "  Morning  ");
    accepts = true;
    page.finish();
    // Both attempts reached the app, the refused one too. The three spaces after the verb are the
    // separator plus the two typed before the name, so nothing was trimmed. The field is emptied
    // only after the accepted save.
    EXPECT_EQ(take(), (std::vector<std::string>{"saveWorkflow   Morning  ", "saveWorkflow   Morning  "}));
    EXPECT_EQ(page.name, "");
}

// Three steps and a name would otherwise be enough to finish, so the problem text is what
// withholds it.
TEST_F(Workflows, AProblemLeavesOnlyDiscard) {
    model.workflowDraft.set(steps(3));
    page.name = "Morning";
    model.workflowProblem.set("The workflow store cannot be written.");
    EXPECT_FALSE(page.showsTeaching());
    EXPECT_FALSE(page.showsContinueAndName());
    EXPECT_FALSE(page.finishEnabled());
}

TEST_F(Workflows, TeachingNeedsRoomAndAModel) {
    // The limit is tested on both sides: 49 steps leave room for one more, 50 leave none.
    model.workflowDraft.set(steps(49));
    EXPECT_TRUE(page.showsTeaching());
    EXPECT_EQ(page.recordingHeader(), "Recording · 49 of 50 actions");
    model.workflowDraft.set(steps(50));
    EXPECT_FALSE(page.showsTeaching());
    EXPECT_EQ(page.recordingHeader(), "Recording · 50 of 50 actions");
    model.workflowDraft.set(steps(0));
    EXPECT_EQ(page.recordingHeader(), "Recording · 0 of 50 actions");
    // The draft is back to zero steps, so the full recording cannot be the reason; the demo
    // provider is.
    model.modelSettings.modify([](UIModelSettings& s) { s.provider = UIProvider::demo; });
    EXPECT_FALSE(page.showsTeaching());
    EXPECT_FALSE(page.offersTeaching());
}

TEST_F(Workflows, TheTeachingControlsFollowThePoint) {
    EXPECT_EQ(page.teaching(), WorkflowPage::Teaching::instruction);
    model.workflowPointActive.set(true);
    EXPECT_EQ(page.teaching(), WorkflowPage::Teaching::pointing);
    EXPECT_FALSE(page.showsContinueAndName());
    // The point is still active, so this shows that a step waiting for review takes precedence
    // over pointing.
    model.workflowPointReview.set(UIWorkflowStep{.summary = "Click Save"});
    EXPECT_EQ(page.teaching(), WorkflowPage::Teaching::review);
    // The reviewed step stays set, yet continuing and naming come back: they depend on the active
    // flag.
    model.workflowPointActive.set(false);
    EXPECT_TRUE(page.showsContinueAndName());
    EXPECT_EQ(WorkflowPage::reviewExplanation(UIWorkflowStep{.summary = "Click Save"}),
              "At replay, Lanternfly will ask before clicking. Nothing has been clicked yet.");
    // An input label switches the explanation from a click to filling a field.
    EXPECT_EQ(WorkflowPage::reviewExplanation(UIWorkflowStep{.summary = "Fill To", .inputLabel = "To"}),
              "At replay, Lanternfly will ask for fresh text and your approval to replace this field.");
    // The index counts from zero and the line from one, so index 1 reads "2.". The input label
    // adds the closing words.
    EXPECT_EQ(page.recordingStepLine(1, UIWorkflowStep{.summary = "Fill To", .inputLabel = "To"}),
              "2. Fill To · Ask each time");
}

// A refused start changes neither the name nor the destination. Both accepted starts clear the old
// name, but only `record()` goes home; `teach()` stays on the workflows page.
TEST_F(Workflows, StartingARecording) {
    router.go(ToviDestination::workflows());
    page.name = "old";
    accepts = false;
    page.record();
    EXPECT_EQ(page.name, "old");
    EXPECT_EQ(router.destination.get(), ToviDestination::workflows());
    accepts = true;
    page.teach();
    EXPECT_EQ(page.name, "");
    EXPECT_EQ(router.destination.get(), ToviDestination::workflows());
    page.name = "old";
    page.record();
    EXPECT_EQ(page.name, "");
    EXPECT_TRUE(router.destination.get().isHome());
    // Earlier starts are in the list as well, so only the last entry is compared.
    page.disappeared();
    EXPECT_EQ(take().back(), "cancelWorkflowPoint");
}

// Only the second step has an input label, so index 1 is the one input the card asks for.
class SavedCard : public Workflows {
protected:
    SavedWorkflowCard card{model, router,
                           UIWorkflow{.id = "W",
                                      .name = "Mail Mira",
                                      .steps = {UIWorkflowStep{.summary = "Open Mail"},
                                                UIWorkflowStep{.summary = "Fill To", .inputLabel = "To"}}}};
};

TEST_F(SavedCard, RunNeedsTextForEveryStepThatAsks) {
    EXPECT_EQ(card.label(), "2 steps");
    EXPECT_EQ(SavedWorkflowCard::inputPlaceholder("To"), "Text for To");
    EXPECT_EQ(SavedWorkflowCard::inputAccessibilityLabel(1, "To"), "Step 2, To");
    EXPECT_FALSE(card.runEnabled());
    // A single space is enough here, unlike in a workflow's name; only empty text blocks the run.
    card.type(1, " ");
    EXPECT_TRUE(card.runEnabled());
    card.type(1, "");
    EXPECT_FALSE(card.runEnabled());
    // Clearing the text keeps its entry in the map, now holding an empty string.
    EXPECT_EQ(card.inputs().count(1), 1U);
    card.type(1, "mira@example.com");
    model.companionOpen.set(true);
    EXPECT_FALSE(card.runEnabled());
    model.companionOpen.set(false);
    card.busy = true;
    EXPECT_FALSE(card.runEnabled());
}

TEST_F(SavedCard, ARefusedRunKeepsTheInputsAndAStartedOneClearsThem) {
    card.type(1, "mira@example.com");
    router.go(ToviDestination::workflows());
    accepts = false;
    card.run();
    EXPECT_EQ(card.typed(1), "mira@example.com");
    EXPECT_EQ(router.destination.get(), ToviDestination::workflows());
    accepts = true;
    card.run();
    EXPECT_TRUE(card.inputs().empty());
    EXPECT_TRUE(router.destination.get().isHome());
    // The input travels as index=text with the index counted from zero. The second entry equals
    // the first because the refusal left the typed text in place.
    EXPECT_EQ(take(),
              (std::vector<std::string>{"runWorkflow W 1=mira@example.com", "runWorkflow W 1=mira@example.com"}));
}

TEST_F(SavedCard, RenameAndDelete) {
    card.startRename();
    EXPECT_TRUE(card.renaming());
    EXPECT_EQ(card.newName, "Mail Mira");
    // An empty name is sent on as it is, which leaves the trailing space in the recorded strings.
    // A refusal keeps the editor open.
    card.newName = "";
    accepts = false;
    card.saveName();
    EXPECT_TRUE(card.renaming());
    accepts = true;
    card.saveName();
    EXPECT_FALSE(card.renaming());
    card.askDelete();
    EXPECT_EQ(take(), (std::vector<std::string>{"renameWorkflow W ", "renameWorkflow W "}));
    EXPECT_TRUE(card.deleting());
    EXPECT_EQ(card.deleteTitle(), "Delete “Mail Mira”?");
    card.confirmDelete();
    // Closing the dialog after confirming must not send a second deletion.
    card.deleteClosed();
    EXPECT_FALSE(card.deleting());
    EXPECT_EQ(take(), (std::vector<std::string>{"deleteWorkflow W"}));
    card.busy = true;
    card.startRename();
    card.askDelete();
    EXPECT_FALSE(card.renaming());
    EXPECT_FALSE(card.deleting());
}

}  // namespace
}  // namespace ToviUI
