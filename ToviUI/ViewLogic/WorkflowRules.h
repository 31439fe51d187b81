#pragma once
// The workflows page: when it is busy, what its action area and recording
// panel show, which controls are enabled, and what each control calls and
// clears; and one saved workflow's card with the texts typed for its steps.
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Values/UIWorkflow.h"

namespace ToviUI {

// A task, a confirmation, a question or a replay is under way.
[[nodiscard]] bool workflowsBusy(const AppModel& model);

// The line of a step: its number from 1, ". " and its summary.
[[nodiscard]] std::string workflowStepLine(std::size_t index, const UIWorkflowStep& step);

class WorkflowPage {
public:
    // The steps a recording may hold.
    static constexpr std::size_t stepLimit = 50;

    WorkflowPage(AppModel& model, ToviRouter& router) : model_(model), router_(router) {}

    // The name typed for the open recording.
    std::string name;

    enum class Area { recording, blocked, start };
    [[nodiscard]] Area area() const;
    [[nodiscard]] bool busy() const { return workflowsBusy(model_); }
    // The start row: the whole row follows busy; teaching is not for the demo model.
    [[nodiscard]] bool startEnabled() const { return !busy(); }
    [[nodiscard]] bool offersTeaching() const;
    // The hint card, with no workflow saved and no recording.
    [[nodiscard]] bool showsHint() const;
    // A saved card is busy also while a recording is open.
    [[nodiscard]] bool cardBusy() const;

    // "Record workflow": on a started recording, the name empties and the
    // conversation shows. "Teach by pointing" stays on the page.
    void record();
    void teach();
    void continueInConversation();
    void discard();

    // The recording panel, for the open recording.
    [[nodiscard]] std::string recordingHeader() const;
    // Every recording step line, with " · Ask each time" for a step that takes text.
    [[nodiscard]] std::string recordingStepLine(std::size_t index, const UIWorkflowStep& step) const;
    [[nodiscard]] bool showsTeaching() const;
    [[nodiscard]] bool showsContinueAndName() const;
    [[nodiscard]] bool finishEnabled() const;
    // Sends the name as typed; a saved recording empties it.
    void finish();

    // The teaching controls.
    enum class Teaching { review, pointing, instruction };
    [[nodiscard]] Teaching teaching() const;
    [[nodiscard]] static std::string reviewExplanation(const UIWorkflowStep& step);
    [[nodiscard]] bool pointEnabled() const { return !busy(); }
    [[nodiscard]] bool addStepEnabled() const { return !busy(); }
    void point();
    void cancelPoint();
    void addStep();

    // The page left the screen: no countdown or review outlives it.
    void disappeared();

private:
    [[nodiscard]] std::size_t draftCount() const;

    AppModel& model_;
    ToviRouter& router_;
};

class SavedWorkflowCard {
public:
    SavedWorkflowCard(AppModel& model, ToviRouter& router, UIWorkflow item)
        : model_(model), router_(router), item_(std::move(item)) {}

    // Given by the page (WorkflowPage::cardBusy): the contents are disabled.
    bool busy = false;
    // The count and " steps".
    [[nodiscard]] std::string label() const;
    [[nodiscard]] static std::string inputPlaceholder(const std::string& inputLabel);
    [[nodiscard]] static std::string inputAccessibilityLabel(std::size_t index, const std::string& inputLabel);

    // The text typed for a step; an emptied field keeps its key.
    void type(int index, std::string text) { inputs_[index] = std::move(text); }
    [[nodiscard]] std::string typed(int index) const;
    [[nodiscard]] const std::map<int, std::string>& inputs() const { return inputs_; }

    // "Review and run": not busy, not in Guide or sharing, and text typed
    // (white space counts) for every step that asks for it.
    [[nodiscard]] bool runEnabled() const;
    // On a started replay the inputs empty and the conversation shows.
    void run();

    [[nodiscard]] bool renaming() const { return renaming_; }
    std::string newName;
    void startRename();
    void cancelRename() {
        if (!busy) renaming_ = false;
    }
    void saveName();

    [[nodiscard]] bool deleting() const { return deleting_; }
    [[nodiscard]] std::string deleteTitle() const;
    void askDelete() {
        if (!busy) deleting_ = true;
    }
    // The dialog closed, by either choice.
    void deleteClosed() { deleting_ = false; }
    void confirmDelete();

private:
    AppModel& model_;
    ToviRouter& router_;
    UIWorkflow item_;
    std::map<int, std::string> inputs_;
    bool renaming_ = false;
    bool deleting_ = false;
};

}  // namespace ToviUI
