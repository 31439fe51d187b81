#pragma once
// The one way the views ask for work: a table of callbacks the coordinator
// fills once. Until then every callback is harmless: it does nothing, and
// one with a yes-or-no result answers no, so nothing reports work that did
// not happen. Copied by value; a copy keeps the callbacks it read.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviUI/Values/UIChoices.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviUI {

// An application installed on this machine, as the hidden-apps picker lists it.
struct UIInstalledApp {
    std::string bundleID;
    std::string name;
    bool operator==(const UIInstalledApp&) const = default;
};

struct AppActions {
    // Runs a practice request through the safety gate with the outcome it
    // expects (none: a harmless step; true: approved; false: declined) and
    // hands over whether it ended as expected.
    std::function<void(const std::string& text, std::optional<bool> expected, std::function<void(bool)> done)>
        practice = [](const std::string&, std::optional<bool>, const std::function<void(bool)>& done) {
            if (done) done(false);
        };
    std::function<void(const std::string& taskId)> readReply = [](const std::string&) {};
    std::function<bool()> startWorkflowRecording = [] { return false; };
    std::function<void()> pointToWorkflowStep = [] {};
    std::function<void()> cancelWorkflowPoint = [] {};
    std::function<void()> keepWorkflowPoint = [] {};
    std::function<void()> discardWorkflowRecording = [] {};
    std::function<bool(const std::string& name)> saveWorkflow = [](const std::string&) { return false; };
    // The texts typed for the steps that take input, by step index.
    std::function<bool(const std::string& workflowId, const std::map<int, std::string>& inputs)> runWorkflow =
        [](const std::string&, const std::map<int, std::string>&) { return false; };
    std::function<void(const std::string& workflowId)> deleteWorkflow = [](const std::string&) {};
    std::function<bool(const std::string& workflowId, const std::string& name)> renameWorkflow =
        [](const std::string&, const std::string&) { return false; };
    std::function<void(const std::string& text)> submit = [](const std::string&) {};
    std::function<void()> stop = [] {};
    std::function<void(UIListenMode)> setListenMode = [](UIListenMode) {};
    std::function<void()> talkDown = [] {};
    std::function<void()> talkUp = [] {};
    std::function<void(bool yes)> answerConfirm = [](bool) {};
    std::function<void(const std::string& answer)> answerQuestion = [](const std::string&) {};
    std::function<void()> typingBegan = [] {};
    std::function<void()> newConversation = [] {};
    std::function<void(UIPermissionKind)> requestPermission = [](UIPermissionKind) {};
    std::function<void(UIPermissionKind)> openPermissionSettings = [](UIPermissionKind) {};
    std::function<void()> refreshPermissions = [] {};
    // The key is absent when the key field was left alone.
    std::function<bool(const UIModelSettings&, const std::optional<std::string>& apiKey)> saveModel =
        [](const UIModelSettings&, const std::optional<std::string>&) { return false; };
    // Removes the stored key of the model choice in force.
    std::function<bool()> forgetModelKey = [] { return false; };
    std::function<void()> testModel = [] {};
    std::function<void()> loadModels = [] {};
    std::function<void()> startModelServer = [] {};
    std::function<void(UIServerHost)> setServerHost = [](UIServerHost) {};
    std::function<void()> cancelModelServerStart = [] {};
    std::function<void(const UIServerHours&)> applyServerHours = [](const UIServerHours&) {};
    std::function<void()> resumeServerHoursNow = [] {};
    std::function<void()> skipServerHoursNow = [] {};
    std::function<void()> refreshModelServer = [] {};
    std::function<void(const UISettings&)> saveSettings = [](const UISettings&) {};
    std::function<void()> completeOnboarding = [] {};
    // The desktop the window app works on, as the person chose it (the app
    // starts again there), and whether it starts when the person logs in.
    std::function<void(ToviPlatform::DesktopKind)> chooseDesktop = [](ToviPlatform::DesktopKind) {};
    std::function<void(bool)> startAtLogin = [](bool) {};
    std::function<void()> clearHistory = [] {};
    // An empty app means every app.
    std::function<void(const std::string& text, const std::string& app)> addNote = [](const std::string&,
                                                                                      const std::string&) {};
    std::function<void(const std::string& noteId)> deleteNote = [](const std::string&) {};
    std::function<void()> revealAuditLog = [] {};
    // The installed applications with a bundle identifier, by name.
    std::function<std::vector<UIInstalledApp>()> installedApps = [] { return std::vector<UIInstalledApp>(); };
    std::function<void()> showMainWindow = [] {};
    std::function<void()> quit = [] {};
    std::function<void()> toggleCompanion = [] {};

    // What the composer and the summon field do with typed text: trimmed of
    // white space and line breaks, nothing when empty, the answer to an open
    // question, else a request.
    void send(const std::string& typed, bool questionOpen) const;
};

}  // namespace ToviUI
