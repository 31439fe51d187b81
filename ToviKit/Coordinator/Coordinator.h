#pragma once
// The coordinator: the one door every request the person makes comes in by
// (typed, spoken, a standing rule, the phone companion), on the main thread.
// `handle` reads the state and carries out at once what `decide`
// (RequestDecision.h) makes of the words: an answer to the open question or
// card, a control performed on the spot, a ready action list of the reflex
// router, a note for the running task, or a new task. Action lists and tasks
// are queued: they pass admission (which may wait for the self-hosted model
// server) and then run on a thread of the coordinator's own, which it joins
// when it shuts down. The settings, the notes page, reading aloud, the
// model, the model server, the companion, the standing rules, the
// workflows, spoken requests and the person's machine are sides of their
// own, each handed what it needs of the coordinator.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/CoordinatorDeps.h"
#include "ToviKit/Coordinator/EventApplier.h"
#include "ToviKit/Coordinator/LiveSetup.h"
#include "ToviKit/Coordinator/RequestDecision.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviKit {

struct RuleGate;
class CompanionSide;
class MachineSide;
class ModelSide;
class RunningSystem;
class NotesPage;
class ReplyReading;
class RuleSide;
class ServerSide;
class SettingsSide;
class VoiceSide;
class WorkflowSide;

class Coordinator : public std::enable_shared_from_this<Coordinator> {
public:
    using Source = TaskSource;

    // What `handle` did with a request.
    using Outcome = RequestOutcome;

    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        // The main thread; it outlives the coordinator.
        ToviPlatform::MainExecutor* main = nullptr;
        std::shared_ptr<EngineDriving> engine;
        std::shared_ptr<const Routing> router;
        // The clock and sleeper the engine's waits for the person's answers
        // run on; none: the coordinator makes no link to its cards.
        std::optional<ReplyTime> replyTime;
        // The model back-end the engine was built with; none: not known here.
        std::shared_ptr<ToviCore::ModelBackend> backend;
        ToviSettings settings;
        CoordinatorDeps deps;
        // The application's version, as the window shows it.
        std::string version = "1.0.0";
    };

    [[nodiscard]] static std::shared_ptr<Coordinator> make(Parts parts);

    // What the whole running system is built from (LiveSetup.h).
    using LiveSetup = CoordinatorLiveSetup;
    // Builds every long-lived part of the running system, idle until
    // start(): the live system and the engine over it (RunningSystem), the
    // stores (the audit log without typed text, at most 5 MiB; the history
    // at most 500 tasks; the saved workflows), the secrets, the settings, the model server's
    // starter and connector, then the coordinator, which owns them all.
    // Main thread.
    [[nodiscard]] static std::shared_ptr<Coordinator> live(LiveSetup setup);
    // The running system a live coordinator owns; none for one built by make().
    [[nodiscard]] RunningSystem* system() const { return system_.get(); }
    // Shuts down (see shutdown()).
    ~Coordinator();
    Coordinator(const Coordinator&) = delete;
    Coordinator& operator=(const Coordinator&) = delete;

    // Main thread only; returns at once.
    Outcome handle(const std::string& text, Source source, bool addressed = false, bool fromCompanion = false);

    // A typed clinical review request, run as a task of its own once the Mac
    // is otherwise quiet. Main thread.
    Outcome startPhysicianReview(const std::string& text, Source source, bool fromCompanion);
    // Stops everything the agent does; whether a task was running. Main thread.
    bool stopEverything(const std::string& reason);
    // Carries out a control intent of the router at once. Main thread.
    void perform(ToviReflex::ControlIntent intent, Source source);
    // The sentence that explains why a new task cannot run (shown, and the
    // permission settings opened), or none.
    std::optional<std::string> blockReason(Source source);

    // What an Escape press does to an open card, on the main thread: the
    // first in a task declines it; a second in the same task stops.
    void didEscapeDecline();

    // Brings the built system to life, once: the window's notes, history
    // and permissions, the model server's monitor and the server hours, the
    // back-end's and the router's warm-up, and the watch of the model pane.
    // Main thread.
    void start();
    [[nodiscard]] bool started() const { return started_; }
    // Shut down: it takes no more work.
    [[nodiscard]] bool closed() const { return shutDown_; }
    // Ends the model server's side, stops the work (a task still shown as
    // running is kept in the history as stopped), refuses new work, returns
    // once none of the coordinator's jobs runs, shuts the back-end down and
    // flushes the stores. Main thread; idempotent.
    void shutdown();

    // --- Read by the app and tests ----------------------------------------------
    // The settings in force (the settings side's).
    [[nodiscard]] const ToviSettings& settings() const;
    [[nodiscard]] std::shared_ptr<EngineDriving> engine() const { return engineBox_->get(); }
    [[nodiscard]] const std::shared_ptr<EngineBox>& engineBox() const { return engineBox_; }
    [[nodiscard]] std::int64_t stopGeneration() const { return stopGeneration_->get(); }
    [[nodiscard]] const std::shared_ptr<Locked<std::int64_t>>& stopGenerationBox() const { return stopGeneration_; }
    // Requests queued and not yet admitted or dropped, oldest first.
    [[nodiscard]] const std::vector<std::pair<std::string, Source>>& pendingOrigins() const {
        return events_->book().pendingOrigins;
    }
    [[nodiscard]] const std::optional<std::string>& lastSpawnedTitle() const { return lastSpawnedTitle_; }
    // The engine's events in the window, and the task bookkeeping around them.
    [[nodiscard]] EventApplier& events() { return *events_; }
    // Cards of the task that starts for this request text answer by `policy`
    // ("approve", "deny"; "wait" shows them) instead of asking.
    void setConfirmPolicy(const std::string& text, std::string policy) {
        confirmPolicyByTitle_[text] = std::move(policy);
    }
    // The person's confirmation and question cards; the engine's link to
    // them (`UserLinkBridge`) holds them weakly.
    [[nodiscard]] const std::shared_ptr<Cards>& cards() const { return cards_; }
    // The engine's link to the person through the cards (none without a
    // reply time); every request waiting on it is answered at shutdown.
    [[nodiscard]] std::shared_ptr<ToviCore::UserLink> userLink() const { return bridge_; }
    // The handler for the engine's events; the ones made before it drop theirs.
    [[nodiscard]] ToviAgent::AgentEventHandler attachEngine() { return events_->attach(*main_); }
    // Jobs queued or running.
    [[nodiscard]] std::size_t jobsInFlight() const { return jobs_->inside(); }
    // Runs `work` on a thread of the coordinator's own, then what it returns
    // (if anything) on the main thread while the coordinator lives and is
    // not shut down.
    void offMain(std::function<std::function<void()>()> work);
    // The window's model the coordinator writes into.
    [[nodiscard]] ToviUI::AppModel& model() const { return *model_; }

    // --- Set by the app -----------------------------------------------------------
    std::function<void()> onShowWindow = [] {};
    std::function<void()> onHideWindow = [] {};
    std::function<bool()> isMainWindowShowing = [] { return true; };
    // The main window takes the keyboard.
    std::function<bool()> isMainWindowKey = [] { return false; };
    std::function<void()> onQuit = [] {};
    std::function<void()> onSummon = [] {};
    std::function<void(const std::string&)> onOpenSettingsPane = [](const std::string&) {};
    // The open question answered (none: no answer) or the open card decided,
    // by the person or not: the cards' own answers, unless replaced.
    std::function<void(const std::optional<std::string>&, bool byPerson)> resolveAsk;
    std::function<void(bool approve, bool byPerson)> resolveConfirm;
    // A queued task's record once the engine returned it, on the main thread.
    std::function<void(const ToviAgent::TaskRecord&)> onTaskReturned = [](const ToviAgent::TaskRecord&) {};
    // The model server's monitor and the server-hours driver over it, built
    // on first use. Main thread.
    [[nodiscard]] ServerSide& server();
    // A server notice leaves the notice line and the message shown.
    void clearServerNotices();
    // The notes page: the remembered notes and lessons, the history cleared.
    [[nodiscard]] NotesPage& notes() { return *notes_; }
    // The person began typing: the engine gets ready, at most every 0.25 s.
    void typingBegan();

    // The screen cannot be used now (locked, asleep): what needs it stops,
    // and new tasks are refused with the reason until it is cleared.
    void screenBecameUnavailable(const std::string& reason);
    // The bar's step-aside, told by the live system's own-window tracker.
    void installBarAside();

private:
    explicit Coordinator(Parts parts);

    // Before a request is decided: when a question was last open, and a
    // task the engine let go no longer shown as running.
    void settleBeforeRequest();
    [[nodiscard]] RequestState requestState() const;
    // Carries out what `decide` made of a request.
    Outcome carryOut(RequestDecision decision, Source source, bool fromCompanion);
    using Admission = std::function<void(std::function<void(bool)>)>;
    // The step a queued request passes before the engine is called.
    Admission acceptTask(const std::string& text, bool needsModel);
    void dropRequest(const std::string& text);
    void dropOrigin(const std::string& text);
    void newConversation();
    // `after` runs on the main thread once the job ended, ran or refused.
    void queue(Admission admit, std::function<ToviAgent::TaskRecord(EngineDriving&)> run,
               std::function<void(bool ran)> after = {});
    void queueTask(const std::string& text, Source source, bool needsModel,
                   std::function<ToviAgent::TaskRecord(EngineDriving&)> run);
    Outcome controlOutcome(ToviReflex::ControlIntent intent, Source source);
    // The words go to the running task, noted as the person's or the phone's.
    void steer(const std::string& text, bool fromCompanion = false);
    // The engine runs a task; or the window still shows one running.
    [[nodiscard]] bool engineRunning() const;
    [[nodiscard]] bool engineAwaitingAnswer() const;
    [[nodiscard]] bool running() const;
    // A notice in the notice line and as a message.
    void showNotice(const std::string& text);
    [[nodiscard]] double now() const { return deps_.clock(); }
    // The wake word in force: the setting trimmed, else the assistant's name.
    [[nodiscard]] std::string wakeName() const;
    void raiseFollowUp() {
        auto& book = events_->book();
        book.followUpUntil = std::max(book.followUpUntil, now() + book.followUpWindow);
    }

    // What live() built, gone only after everything below (and the jobs) has.
    std::shared_ptr<RunningSystem> system_;
    std::shared_ptr<ToviUI::AppModel> model_;
    ToviPlatform::MainExecutor* main_;
    CoordinatorDeps deps_;
    // Made before the sides and gone after them: they read the settings.
    std::unique_ptr<SettingsSide> settings_;
    std::shared_ptr<EngineBox> engineBox_;
    std::shared_ptr<RouterBox> routerBox_;
    std::shared_ptr<Locked<std::int64_t>> stopGeneration_ = std::make_shared<Locked<std::int64_t>>(0);
    double lastTypingPrepareAt_ = -1000000;
    // A confirmation policy ("wait", "approve", "deny") chosen for a request
    // text, moved to its task when the task starts; gone with the task.
    std::map<std::string, std::string> confirmPolicyByTitle_;
    std::map<std::string, std::string> confirmPolicyByTask_;
    std::unique_ptr<NotesPage> notes_;
    std::optional<std::string> lastSpawnedTitle_;
    std::shared_ptr<EventApplier> events_;
    std::shared_ptr<Cards> cards_;
    std::shared_ptr<UserLinkBridge> bridge_;
    // Built on first use.
    std::shared_ptr<ServerSide> server_;
    bool started_ = false;
    std::string version_;
    [[nodiscard]] std::shared_ptr<MonitorWork> makeWork();
    // Runs a side's `work` off the main thread while the coordinator lives.
    [[nodiscard]] std::function<void(std::function<void()> work)> sideWork();
    std::shared_ptr<ToviPlatform::JobGate> jobs_ = ToviPlatform::JobGate::make();
    ToviPlatform::ThreadGroup threads_{"tovi.coordinator"};
    bool shutDown_ = false;

    // --- The settings (SettingsSide/, wired in SettingsWiring.cpp) -------------------------
public:
    // The settings in force, a change of them, and the shared server's tunnel.
    [[nodiscard]] SettingsSide& settingsSide() { return *settings_; }

private:
    void makeSettings(ToviSettings settings);

    // --- The person's machine (MachineSide/, wired in MachineWiring.cpp) ------------------
public:
    // The permissions, the global shortcuts, the input monitor's handlers
    // and the screen's lock and sleep.
    [[nodiscard]] MachineSide& machine() { return *machine_; }

private:
    void makeMachine();
    std::shared_ptr<MachineSide> machine_;

    // --- The phone companion (CompanionSide/) ---------------------------------------
public:
    [[nodiscard]] CompanionSide& companionSide() { return *companion_; }
    // Whether the router reads the text as one of the app's own control phrases.
    [[nodiscard]] bool routesToTovi(const std::string& text) const;

private:
    // Builds the side, once the coordinator is owned.
    void attachCompanion();
    std::shared_ptr<CompanionSide> companion_;

    // --- The model (ModelChoice/ModelSide, wired in ModelWiring.cpp) --------------------
public:
    // The chosen back-end, the model pane and the model each request's task runs on.
    [[nodiscard]] ModelSide& models() { return *models_; }

private:
    // Builds the side over the back-end the engine was built with.
    void makeModels(std::shared_ptr<ToviCore::ModelBackend> backend);
    std::shared_ptr<ModelSide> models_;

    // --- Reading replies aloud (ReadingAloud/) -----------------------------------------
public:
    [[nodiscard]] ReplyReading& replies() { return *replies_; }

private:
    // Anything else uses the voice or the screen: no reply is read aloud.
    [[nodiscard]] bool readingAloudRefused() const;
    std::unique_ptr<ReplyReading> replies_;

    // --- Recorded workflows (Workflows/WorkflowSide, wired in WorkflowWiring.cpp) -------
public:
    [[nodiscard]] WorkflowSide& workflows() { return *workflows_; }

private:
    void makeWorkflows();
    // Nothing runs, waits or is asked, and no workflow replays.
    [[nodiscard]] bool workflowIdle() const;
    // Whether a recording or a replay may start now; says why not.
    bool workflowReady();
    [[nodiscard]] bool gateSharing() const;
    void replayWorkflow(const ToviAgent::RecordedWorkflow& workflow, std::map<std::size_t, std::string> inputs);
    std::shared_ptr<WorkflowSide> workflows_;

    // --- Spoken requests (VoicePipeline/VoiceSide, wired in VoiceWiring.cpp) -----------
public:
    [[nodiscard]] VoiceSide& voice() { return *voice_; }

private:
    void makeVoice();
    std::shared_ptr<VoiceSide> voice_;

    // --- Standing rules (StandingRules/RuleSide, wired in RulesWiring.cpp) --------------
public:
    // Whether a rule may run now; reading a card or question open moves
    // the last-asked time to now.
    [[nodiscard]] RuleGate ruleGate();
    // When a card or question was last seen open, or a finished task still
    // awaits the person's answer.
    [[nodiscard]] double lastAskedTime();
    [[nodiscard]] RuleSide& rules() { return *rules_; }

private:
    // Builds the side over the sound listener and gives its book to the engine.
    void makeRuleBook();
    std::shared_ptr<RuleSide> rules_;
};

[[nodiscard]] std::string_view rawValue(Coordinator::Source source);
[[nodiscard]] std::optional<Coordinator::Source> sourceFromRaw(std::string_view text);

}  // namespace ToviKit
