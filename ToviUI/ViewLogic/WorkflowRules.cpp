/*
 * Works out what the workflows page and a saved workflow's card show and allow, and carries out
 * their controls. Answers about the app are read from AppModel at each call; the objects
 * themselves hold only the typed texts, the card's item and a few flags. Commands go out through
 * model.actions, and where one returns a bool, typed text is cleared or editing ends only on true.
 * finish, point, addStep and run repeat their enabled check, so calling them while the control is
 * disabled does nothing.
 */
#include "ToviUI/ViewLogic/WorkflowRules.h"

#include "ToviPlatform/Text/AssistantName.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

bool workflowsBusy(const AppModel& model) {
    return model.isRunning.get() || model.confirm.get() || model.question.get() || model.replayingWorkflow.get();
}

std::string workflowStepLine(std::size_t index, const UIWorkflowStep& step) {
    return std::to_string(index + 1) + ". " + step.summary;
}

WorkflowPage::Area WorkflowPage::area() const {
    // An open recording is tested first, so its panel stays even if the companion opens or the
    // autonomy changes to guide meanwhile.
    if (model_.workflowDraft.get()) return Area::recording;
    if (model_.companionOpen.get() || model_.settings.get().autonomy == UIAutonomy::guide) return Area::blocked;
    return Area::start;
}

bool WorkflowPage::offersTeaching() const { return model_.modelSettings.get().provider != UIProvider::demo; }

bool WorkflowPage::showsHint() const { return model_.workflows.get().empty() && !model_.workflowDraft.get(); }

// has_value counts a recording as open even while it holds no steps.
bool WorkflowPage::cardBusy() const { return busy() || model_.workflowDraft.get().has_value(); }

void WorkflowPage::record() {
    // A refused start returns here, leaving both the typed name and the page as they were.
    if (!model_.actions.get().startWorkflowRecording()) return;
    name.clear();
    continueInConversation();
}

void WorkflowPage::teach() {
    if (model_.actions.get().startWorkflowRecording()) name.clear();
}

void WorkflowPage::continueInConversation() { router_.go(ToviDestination::home()); }

void WorkflowPage::discard() { model_.actions.get().discardWorkflowRecording(); }

std::size_t WorkflowPage::draftCount() const {
    const auto& draft = model_.workflowDraft.get();
    // No recording and an empty one both give 0, so the minimum of one step in finishEnabled turns
    // away both.
    return draft ? draft->size() : 0;
}

std::string WorkflowPage::recordingHeader() const {
    return "Recording · " + std::to_string(draftCount()) + " of " + std::to_string(stepLimit) + " actions";
}

std::string WorkflowPage::recordingStepLine(std::size_t index, const UIWorkflowStep& step) const {
    return workflowStepLine(index, step) + (step.inputLabel ? " · Ask each time" : "");
}

bool WorkflowPage::showsTeaching() const {
    // Teaching is still offered at 49 steps and disappears at 50, when the recording is full.
    return !model_.workflowProblem.get() && offersTeaching() && draftCount() < stepLimit;
}

bool WorkflowPage::showsContinueAndName() const {
    return !model_.workflowProblem.get() && !model_.workflowPointActive.get();
}

bool WorkflowPage::finishEnabled() const {
    // Trimming serves this test only: a name of two spaces is refused, while a name with spaces
    // around it passes and is sent with them.
    return !busy() && !model_.workflowPointActive.get() && draftCount() >= 1 &&
           !ToviPlatform::Text::trimmed(name, ToviPlatform::Text::CharSet::whitespacesAndNewlines).empty() &&
           !model_.workflowProblem.get();
}

void WorkflowPage::finish() {
    if (!finishEnabled()) return;
    if (model_.actions.get().saveWorkflow(name)) name.clear();
}

WorkflowPage::Teaching WorkflowPage::teaching() const {
    // Review is tested before pointing, so it wins if the model holds both.
    if (model_.workflowPointReview.get()) return Teaching::review;
    if (model_.workflowPointActive.get()) return Teaching::pointing;
    return Teaching::instruction;
}

std::string WorkflowPage::reviewExplanation(const UIWorkflowStep& step) {
    if (step.inputLabel)
        return ToviPlatform::AssistantName::named(
            "At replay, @NAME@ will ask for fresh text and your approval to replace this field.");
    return ToviPlatform::AssistantName::named(
        "At replay, @NAME@ will ask before clicking. Nothing has been clicked yet.");
}

void WorkflowPage::point() {
    if (pointEnabled()) model_.actions.get().pointToWorkflowStep();
}

void WorkflowPage::cancelPoint() { model_.actions.get().cancelWorkflowPoint(); }

void WorkflowPage::addStep() {
    if (addStepEnabled()) model_.actions.get().keepWorkflowPoint();
}

// Sent without checking whether pointing is under way.
void WorkflowPage::disappeared() { cancelPoint(); }

std::string SavedWorkflowCard::label() const { return std::to_string(item_.steps.size()) + " steps"; }

std::string SavedWorkflowCard::inputPlaceholder(const std::string& inputLabel) { return "Text for " + inputLabel; }

std::string SavedWorkflowCard::inputAccessibilityLabel(std::size_t index, const std::string& inputLabel) {
    return "Step " + std::to_string(index + 1) + ", " + inputLabel;
}

// Looks the key up with find, so asking about an untouched step adds no entry to the map that run
// sends.
std::string SavedWorkflowCard::typed(int index) const {
    const auto found = inputs_.find(index);
    return found == inputs_.end() ? std::string() : found->second;
}

bool SavedWorkflowCard::runEnabled() const {
    if (busy || model_.settings.get().autonomy == UIAutonomy::guide || model_.companionOpen.get()) return false;
    // The keys of inputs_ are step indexes from 0. If only the second step has an inputLabel,
    // typed(1) must hold text and the first step is passed over.
    for (std::size_t i = 0; i < item_.steps.size(); ++i)
        if (item_.steps[i].inputLabel && typed(static_cast<int>(i)).empty()) return false;
    return true;
}

void SavedWorkflowCard::run() {
    if (!runEnabled()) return;
    // The texts are cleared only after the replay has started; a refusal keeps them for another
    // try.
    if (!model_.actions.get().runWorkflow(item_.id, inputs_)) return;
    inputs_.clear();
    router_.go(ToviDestination::home());
}

void SavedWorkflowCard::startRename() {
    if (busy) return;
    newName = item_.name;
    renaming_ = true;
}

void SavedWorkflowCard::saveName() {
    if (busy) return;
    // A refused rename leaves the field open with the typed name still in it.
    if (model_.actions.get().renameWorkflow(item_.id, newName)) renaming_ = false;
}

std::string SavedWorkflowCard::deleteTitle() const { return "Delete “" + item_.name + "”?"; }

// Leaves deleting_ alone; deleteClosed resets it for either choice in the dialog.
void SavedWorkflowCard::confirmDelete() { model_.actions.get().deleteWorkflow(item_.id); }

}  // namespace ToviUI
