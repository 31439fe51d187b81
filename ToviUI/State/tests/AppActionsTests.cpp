/*
 * Pins down how the set of callbacks behaves before the app fills it in, when one callback is
 * replaced, and when typed text is sent. A default-made set must be callable throughout, with the
 * calls that report a result answering false. `send` sits on top of two of the callbacks and picks
 * one of them from its flag.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviUI/State/AppActions.h"

namespace ToviUI {
namespace {

TEST(AppActions, TheDefaultsDoNothingAndReportNoSuccess) {
    const AppActions actions;
    std::vector<bool> practised;
    // Whatever outcome is expected (none, true or false), the default calls back once with false,
    // so `practised` ends with three entries.
    for (std::optional<bool> expected : {std::optional<bool>(), std::optional(true), std::optional(false)})
        actions.practice("Clear the draft", expected, [&](bool ok) { practised.push_back(ok); });
    // A practice that never ran is never reported as passed.
    EXPECT_EQ(practised, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(actions.startWorkflowRecording());
    EXPECT_FALSE(actions.saveWorkflow("Weekly report"));
    EXPECT_FALSE(actions.runWorkflow("W", {{0, "text"}}));
    EXPECT_FALSE(actions.renameWorkflow("W", "New"));
    EXPECT_FALSE(actions.saveModel(UIModelSettings::sharedModel(), std::string("key")));
    // The calls from here on have no result to check; the test passes when none of them throws, as
    // an empty std::function would.
    actions.readReply("T");
    actions.pointToWorkflowStep();
    actions.cancelWorkflowPoint();
    actions.keepWorkflowPoint();
    actions.discardWorkflowRecording();
    actions.deleteWorkflow("W");
    actions.submit("hello");
    actions.stop();
    actions.setListenMode(UIListenMode::continuous);
    actions.talkDown();
    actions.talkUp();
    actions.answerConfirm(true);
    actions.answerQuestion("yes");
    actions.typingBegan();
    actions.newConversation();
    actions.requestPermission(UIPermissionKind::microphone);
    actions.openPermissionSettings(UIPermissionKind::accessibility);
    actions.refreshPermissions();
    actions.testModel();
    actions.loadModels();
    actions.startModelServer();
    actions.setServerHost(UIServerHost::runpod);
    actions.cancelModelServerStart();
    actions.applyServerHours(UIServerHours());
    actions.resumeServerHoursNow();
    actions.skipServerHoursNow();
    actions.refreshModelServer();
    actions.saveSettings(UISettings());
    actions.completeOnboarding();
    actions.clearHistory();
    actions.addNote("note", "");
    actions.deleteNote("N");
    actions.revealAuditLog();
    actions.showMainWindow();
    actions.quit();
    actions.toggleCompanion();
}

TEST(AppActions, ReplacingOneCallbackLeavesTheRest) {
    AppActions actions;
    std::vector<std::string> calls;
    actions.submit = [&](const std::string& text) { calls.push_back("submit " + text); };
    // The copy is taken after `submit` was replaced but before `stop` is, so it keeps the
    // recording `submit` and the default `stop`. That is why copy.stop() adds nothing to `calls`.
    const AppActions copy = actions;
    actions.stop = [&] { calls.push_back("stop"); };
    copy.stop();
    EXPECT_FALSE(copy.saveWorkflow("x"));
    copy.submit("a");
    actions.stop();
    EXPECT_EQ(calls, (std::vector<std::string>{"submit a", "stop"}));
}

TEST(AppActions, SendingAnswersAnOpenQuestion) {
    AppActions actions;
    std::vector<std::string> calls;
    actions.submit = [&](const std::string& text) { calls.push_back("submit:" + text); };
    actions.answerQuestion = [&](const std::string& text) { calls.push_back("answer:" + text); };
    // With the flag true the text goes to answerQuestion, with false to submit, and in both cases
    // the spaces and line breaks around it are trimmed first.
    actions.send("  the second one\n", true);
    actions.send("open mail", false);
    // Text that is blank after trimming reaches neither callback, even while a question is open.
    actions.send(" \n\t", true);
    actions.send("", false);
    EXPECT_EQ(calls, (std::vector<std::string>{"answer:the second one", "submit:open mail"}));
}

}  // namespace
}  // namespace ToviUI
