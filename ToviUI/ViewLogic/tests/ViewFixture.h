/*
 * Gives view tests a model whose callbacks can be checked by order and argument as well as by
 * name. The constructor installs recording lambdas in the model, a test then acts on the model,
 * and take() hands back the lines written since the last read. Callbacks that return a result
 * answer with accepts, so a test can play out a refusal. The scheduler is shared with the model,
 * which lets a test move time by hand.
 */
#pragma once
// A model on virtual time whose action table writes every call it gets, in
// order, as one line: the callback's name and its arguments.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"

namespace ToviUI {

// The lambdas capture this, so the recorder works only while the fixture lives. GoogleTest builds
// a new fixture for each test, so no lines or changed accepts carry over.
class ViewFixture : public ::testing::Test {
protected:
    ViewFixture() {
        AppActions table;
        table.submit = [this](const std::string& text) { calls.push_back("submit " + text); };
        table.answerQuestion = [this](const std::string& text) { calls.push_back("answerQuestion " + text); };
        table.answerConfirm = [this](bool yes) { calls.push_back(yes ? "answerConfirm yes" : "answerConfirm no"); };
        table.stop = [this] { calls.push_back("stop"); };
        table.typingBegan = [this] { calls.push_back("typingBegan"); };
        table.newConversation = [this] { calls.push_back("newConversation"); };
        table.setListenMode = [this](UIListenMode mode) {
            calls.push_back("setListenMode " + std::string(rawValue(mode)));
        };
        table.talkDown = [this] { calls.push_back("talkDown"); };
        table.talkUp = [this] { calls.push_back("talkUp"); };
        // The bar marks where the text ends, since a note may contain spaces: "buy milk" for Mail
        // gives "addNote buy milk|Mail".
        table.addNote = [this](const std::string& text, const std::string& app) {
            calls.push_back("addNote " + text + "|" + app);
        };
        table.deleteNote = [this](const std::string& id) { calls.push_back("deleteNote " + id); };
        table.clearHistory = [this] { calls.push_back("clearHistory"); };
        table.completeOnboarding = [this] { calls.push_back("completeOnboarding"); };
        table.refreshPermissions = [this] { calls.push_back("refreshPermissions"); };
        table.refreshModelServer = [this] { calls.push_back("refreshModelServer"); };
        // The line is written before the answer, so a refused call is recorded too. accepts is
        // read at the time of the call, and a test can change it between two calls.
        table.startWorkflowRecording = [this] {
            calls.push_back("startWorkflowRecording");
            return accepts;
        };
        table.saveWorkflow = [this](const std::string& name) {
            calls.push_back("saveWorkflow " + name);
            return accepts;
        };
        table.runWorkflow = [this](const std::string& id, const std::map<int, std::string>& inputs) {
            std::string line = "runWorkflow " + id;
            // std::map iterates by ascending key, so the line does not depend on insertion order:
            // inputs 2=b and 1=a for id w give "runWorkflow w 1=a 2=b". Without inputs the line
            // ends after the id.
            for (const auto& [index, text] : inputs) line += " " + std::to_string(index) + "=" + text;
            calls.push_back(line);
            return accepts;
        };
        table.renameWorkflow = [this](const std::string& id, const std::string& name) {
            calls.push_back("renameWorkflow " + id + " " + name);
            return accepts;
        };
        table.deleteWorkflow = [this](const std::string& id) { calls.push_back("deleteWorkflow " + id); };
        table.discardWorkflowRecording = [this] { calls.push_back("discardWorkflowRecording"); };
        table.pointToWorkflowStep = [this] { calls.push_back("pointToWorkflowStep"); };
        table.cancelWorkflowPoint = [this] { calls.push_back("cancelWorkflowPoint"); };
        table.keepWorkflowPoint = [this] { calls.push_back("keepWorkflowPoint"); };
        table.readReply = [this](const std::string& id) { calls.push_back("readReply " + id); };
        model.actions.set(table);
    }

    // The calls so far, forgotten once read.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    static UITask task(std::string id, UITaskState state, std::string reply = "") {
        return {.id = std::move(id), .text = "Open Notes", .state = state, .reply = std::move(reply)};
    }

    std::shared_ptr<ManualUIScheduler> scheduler = std::make_shared<ManualUIScheduler>();
    // Members are built in declaration order, so scheduler has to stay above model, which is
    // constructed from it.
    AppModel model{scheduler};
    ToviRouter router;
    std::vector<std::string> calls;
    // What the workflow callbacks with a yes-or-no result answer.
    bool accepts = true;
};

}  // namespace ToviUI
