#pragma once
// Everything the window shows, as observable fields (see Observation.h):
// written by the application entry (the sign-in group) and the coordinator,
// read by every view, all on the main thread. Each field announces a change
// only when its value really changes, by the comparison its type is given
// here; the fields with no equality announce every set. Plain members take
// part in no observation. The timed presentation (the transient message,
// the reading card, the glimpse and the bar's step-aside) is in the
// operations at the end; every timer goes through the injected scheduler.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviUI/State/AppActions.h"
#include "ToviUI/State/Observation.h"
#include "ToviUI/State/UIScheduler.h"
#include "ToviUI/Values/BarAside.h"
#include "ToviUI/Values/SameText.h"
#include "ToviUI/Values/UIChoices.h"
#include "ToviUI/Values/UIGlimpse.h"
#include "ToviUI/Values/UIMessage.h"
#include "ToviUI/Values/UIModelServer.h"
#include "ToviUI/Values/UIServerHoursState.h"
#include "ToviUI/Values/UISignInPage.h"
#include "ToviUI/Values/UISettings.h"
#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviUI/Values/UITask.h"
#include "ToviUI/Values/UIWorkflow.h"

namespace ToviUI {

// A point in global screen coordinates, origin at the top left, y down.
using UIPoint = ToviPlatform::Point;

// The timer of every timed end: a delay in seconds and a main-thread action,
// giving back the closure that cancels it.
using ScheduleEnd = std::function<CancelTimer(double seconds, std::function<void()> action)>;

class AppModel {
public:
    explicit AppModel(std::shared_ptr<UIScheduler> scheduler);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Sign-in group, written by the application entry.
    Observed<bool> signInRequired{false};
    Observed<bool> signInBusy{false};
    Observed<std::string, SameText> accountEmail;
    Observed<std::optional<std::string>, SameOptionalText> accountMessage;
    // true: the Google identity provider; false: the e-mail page.
    Observed<std::function<void(bool)>, Always> signIn{[](bool) {}};
    Observed<std::function<void()>, Always> signOut{[] {}};
    // While an attempt waits for the browser to come back.
    Observed<std::optional<UISignInPage>> signInPage;
    // Ends the attempt under way, back to the sign-in screen's two ways in.
    Observed<std::function<void()>, Always> cancelSignIn{[] {}};

    // The desktop the agent works on, as the program chose it; the views'
    // sentences name it by ToviPlatform/Text/DesktopWords.
    Observed<ToviPlatform::DesktopKind> desktop{ToviPlatform::DesktopKind::practice};

    // Task state.
    Observed<UIPhase> phase{UIPhase::idle};
    Observed<std::string, SameText> statusLine;
    Observed<bool> isRunning{false};
    Observed<std::string, SameText> modelLabel;
    // The task whose reply is being read aloud.
    Observed<std::optional<std::string>> readingReply;

    // Voice state.
    Observed<UIListenerState, SameState> listener;
    // A level that is not a number always counts as a change.
    Observed<float> micLevel{0.0F};
    Observed<std::string, SameText> partial;
    Observed<bool> talkHeld{false};

    Observed<std::vector<UITask>> tasks;
    Observed<std::optional<UIConfirm>> confirm;
    Observed<std::optional<std::string>, SameOptionalText> question;
    Observed<std::optional<std::string>, SameOptionalText> notice;

    // Presentation; set through the operations below.
    Observed<std::optional<UIMessage>> message;
    ScheduleEnd scheduleMessageEnd;
    Observed<std::optional<UIMessage>> card;
    Observed<std::optional<UIGlimpse>> glimpse;
    // Speaks each shown message for assistive technologies.
    std::function<void(const std::string&)> announce = [](const std::string& text) { announceForAccessibility(text); };
    // The plain text of a card as it is spoken: the reply without its markup.
    // The wiring sets the card reader's; until then the text as it is.
    std::function<std::string(std::string_view)> cardSpeech = [](std::string_view text) { return std::string(text); };

    Observed<std::vector<UITask>> history;
    Observed<std::vector<UIWorkflow>, Always> workflows;
    // Present (even empty) while a recording is under way.
    Observed<std::optional<std::vector<UIWorkflowStep>>, Always> workflowDraft;
    Observed<std::optional<std::string>, SameOptionalText> workflowPointMessage;
    Observed<std::optional<UIWorkflowStep>, Always> workflowPointReview;
    Observed<bool> workflowPointActive{false};
    Observed<std::optional<std::string>, SameOptionalText> workflowProblem;
    Observed<bool> replayingWorkflow{false};
    Observed<bool> onboardingDone{false};
    // Whether the app starts when the person logs in; none where it cannot.
    Observed<std::optional<bool>> startsAtLogin;
    // The app can work on this machine's own desktop as well as on the
    // practice one: the first run and the settings ask which.
    Observed<bool> offersDesktopChoice{false};
    Observed<std::vector<UIPermission>> permissions{{
        {.kind = UIPermissionKind::accessibility, .state = UIPermissionState::notDetermined},
        {.kind = UIPermissionKind::screenRecording, .state = UIPermissionState::notDetermined},
        {.kind = UIPermissionKind::microphone, .state = UIPermissionState::notDetermined},
    }};
    Observed<UIModelSettings> modelSettings{initialModelSettings()};
    Observed<std::vector<std::string>> availableModels;
    Observed<UIModelTest, SameState> modelTest;
    Observed<UIModelServer, SameState> modelServer;
    Observed<UIServerHoursState, SameState> serverHours;
    Observed<bool> sharedServer{false};
    // The app's own GPU tunnel serves its server's loopback address: it can
    // start the server with its models script, or connect to the shared
    // one. Without it, whatever answers there runs on this computer.
    Observed<bool> ownServerTunnel{false};
    // What a person runs to start the own model server, as the settings show
    // and copy it.
    Observed<std::string, SameText> serverStartCommand;
    Observed<UISettings> settings;
    // A problem sentence per global shortcut: "talk", "stop" or "summon".
    Observed<std::map<std::string, std::string>, SameTexts> shortcutProblems;
    Observed<std::vector<UINote>> notes;
    Observed<std::string, SameText> appVersion{"1.0.0"};
    Observed<std::vector<UIStandingRule>> standingRules;
    std::function<void(const std::string& ruleId)> removeStandingRule = [](const std::string&) {};
    Observed<std::optional<UIPoint>> pointer;
    // Increased by one for every pointer mark, so a repeat animates again.
    Observed<std::int64_t> pointerTick{0};
    Observed<BarAside> barAside;
    Observed<bool> companionOpen{false};
    Observed<AppActions, Always> actions;

    // The model choice a fresh model holds: the own server and its model.
    [[nodiscard]] static UIModelSettings initialModelSettings();

    // True when every permission but the microphone is granted.
    [[nodiscard]] bool allRequiredPermissionsGranted() const;
    [[nodiscard]] PresenceMood presenceMood() const;

    // Shows trimmed text as the transient message, or a long reply as the
    // reading card; nothing for blank text.
    std::optional<UIMessage> showMessage(std::string_view text, UIMessageKind kind, bool repeated = false);
    // Removes the message (the card, the glimpse); with an id only that one.
    void dismissMessage(const std::optional<std::string>& id = std::nullopt);
    void dismissCard(const std::optional<std::string>& id = std::nullopt);
    // Shows a thumbnail of a JPEG for a few seconds; nothing when it does
    // not decode.
    std::optional<UIGlimpse> showGlimpse(std::string_view jpeg, std::string_view caption);
    void dismissGlimpse(const std::optional<std::string>& id = std::nullopt);
    // The bar's step-aside; `now` is the system uptime in seconds.
    void barStepAside(double now);
    void barActionEnded(double now);
    void barComeBack();

    // The default timer: the scheduler's, a negative delay taken as 0.
    [[nodiscard]] static CancelTimer scheduleAfter(UIScheduler& scheduler, double seconds,
                                                   std::function<void()> action);

    // Posts the text as an accessibility announcement through the poster the
    // platform layer installed; nothing is posted before one is.
    static void announceForAccessibility(const std::string& text);
    static void setAccessibilityPoster(std::function<void(const std::string&)> poster);

    struct Life;

private:
    // An end action holding only the item's id and the model weakly.
    [[nodiscard]] std::function<void()> endAction(void (AppModel::*dismiss)(const std::optional<std::string>&),
                                                  std::string id) const;

    std::shared_ptr<UIScheduler> scheduler_;
    CancelTimer cancelMessageEnd_;
    CancelTimer cancelCardEnd_;
    CancelTimer cancelGlimpseEnd_;
    std::shared_ptr<Life> life_;
};

}  // namespace ToviUI
