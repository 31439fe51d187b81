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
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviKit/Coordinator/AppHooks.h"
#include "ToviKit/Coordinator/CoordinatorDeps.h"
#include "ToviKit/Coordinator/EventApplier.h"
#include "ToviKit/Coordinator/LiveSetup.h"
#include "ToviKit/Coordinator/RequestDecision.h"

namespace ToviKit {

struct RuleGate;
class Cards;
class CompanionSide;
class ConfirmPolicies;
class CoordinatorJobs;
class MachineSide;
class ModelSide;
class RunningSystem;
class NotesPage;
class ReplyReading;
class RuleSide;
class ServerSide;
class SettingsSide;
class UserLinkBridge;
class VoiceSide;
class WorkflowSide;

class Coordinator : public std::enable_shared_from_this<Coordinator> {
public:
    using Source = TaskSource;
    // What `handle` did with a request.
    using Outcome = RequestOutcome;

    // What it is made from (CoordinatorDeps.h).
    using Parts = CoordinatorParts;
    [[nodiscard]] static std::shared_ptr<Coordinator> make(Parts parts);

    // What the whole running system is built from (LiveSetup.h), and the
    // system built (LiveBuild.cpp), idle until start(): the live system and
    // the engine over it (RunningSystem), the stores (the audit log without
    // typed text, at most 5 MiB; the history at most 500 tasks; the saved
    // workflows), the secrets, the settings, the model server's starter and
    // connector, then the coordinator, which owns them all. Main thread.
    using LiveSetup = CoordinatorLiveSetup;
    [[nodiscard]] static std::shared_ptr<Coordinator> live(LiveSetup setup);
    // The running system a live coordinator owns; none for one built by make().
    [[nodiscard]] RunningSystem* system() const { return system_.get(); }
    // Shuts down (see shutdown()).
    ~Coordinator();
    Coordinator(const Coordinator&) = delete;
    Coordinator& operator=(const Coordinator&) = delete;

    // --- Requests and stop control, on the main thread ----------------------------------
    // Returns at once.
    Outcome handle(const std::string& text, Source source, bool addressed = false, bool fromCompanion = false);
    // Stops everything the agent does; whether a task was running.
    bool stopEverything(const std::string& reason);
    // Carries out a control intent of the router at once.
    void perform(ToviReflex::ControlIntent intent, Source source);
    // What an Escape press does to an open card: the first in a task
    // declines it; a second in the same task stops.
    void didEscapeDecline();
    // The screen cannot be used now (locked, asleep): what needs it stops,
    // and new tasks are refused with the reason until it is cleared.
    void screenBecameUnavailable(const std::string& reason);
    // The person began typing: the engine gets ready, at most every 0.25 s.
    void typingBegan();

    // --- The lifecycle ----------------------------------------------------------------------
    // Brings the built system to life, once: the window's notes, history
    // and permissions, the model server's monitor and the server hours, the
    // back-end's and the router's warm-up, and the watch of the model pane.
    // Main thread.
    void start();
    [[nodiscard]] bool started() const { return started_; }
    // Ends the model server's side, stops the work (a task still shown as
    // running is kept in the history as stopped), refuses new work, returns
    // once none of the coordinator's jobs runs, shuts the back-end down and
    // flushes the stores. Main thread; idempotent.
    void shutdown();
    // Shut down: it takes no more work.
    [[nodiscard]] bool closed() const { return shutDown_; }
    // Runs `work` on a thread of the coordinator's own, then what it returns
    // (if anything) on the main thread while the coordinator lives and is
    // not shut down.
    void offMain(std::function<std::function<void()>()> work);
    [[nodiscard]] std::size_t jobsInFlight() const;  // queued or running

    // --- Read by the app, the sides' wiring and tests ---------------------------------------
    // The settings in force (the settings side's).
    [[nodiscard]] const ToviSettings& settings() const;
    // The window's model the coordinator writes into.
    [[nodiscard]] ToviUI::AppModel& model() const { return *model_; }
    [[nodiscard]] const std::shared_ptr<EngineBox>& engineBox() const { return engineBox_; }
    [[nodiscard]] std::int64_t stopGeneration() const { return stopGeneration_->get(); }
    [[nodiscard]] const std::shared_ptr<Locked<std::int64_t>>& stopGenerationBox() const { return stopGeneration_; }
    // Requests queued and not yet admitted or dropped, oldest first.
    [[nodiscard]] const std::vector<std::pair<std::string, Source>>& pendingOrigins() const;
    // The engine's events in the window, and the task rows and bookkeeping around them.
    [[nodiscard]] EventApplier& events() { return *events_; }
    // The handler for the engine's events; the ones made before it drop theirs.
    [[nodiscard]] ToviAgent::AgentEventHandler attachEngine() { return events_->attach(*main_); }
    // Cards of the task that starts for this request text answer by `policy`
    // ("approve", "deny"; "wait" shows them) instead of asking.
    void setConfirmPolicy(const std::string& text, std::string policy);
    // The person's confirmation and question cards; the engine's link to
    // them (`UserLinkBridge`) holds them weakly.
    [[nodiscard]] const std::shared_ptr<Cards>& cards() const { return cards_; }
    // The engine's link to the person through the cards (none without a
    // reply time); every request waiting on it is answered at shutdown.
    [[nodiscard]] std::shared_ptr<ToviCore::UserLink> userLink() const;
    // Whether a rule may run now (a card or question seen open counts as asked now).
    [[nodiscard]] RuleGate ruleGate();
    // When the person was last asked: a card or question seen open, or an answer awaited.
    [[nodiscard]] double lastAskedTime();
    // Whether the router reads the text as one of the app's own control phrases.
    [[nodiscard]] bool routesToTovi(const std::string& text) const;

    AppHooks app;  // set by the app

    // --- The sides, each in a folder of its own and wired in Coordinator/*Wiring.cpp -------
    // The settings in force, a change of them, the shared server's tunnel.
    [[nodiscard]] SettingsSide& settingsSide() { return *settings_; }
    // The permissions, shortcuts, input handlers, workspace and screen lock.
    [[nodiscard]] MachineSide& machine() { return *machine_; }
    // The chosen back-end, the model pane and the model each request's task runs on.
    [[nodiscard]] ModelSide& models() { return *models_; }
    // The model server's monitor and the server-hours driver, built on first use.
    [[nodiscard]] ServerSide& server();
    [[nodiscard]] CompanionSide& companionSide() { return *companion_; }
    [[nodiscard]] NotesPage& notes() { return *notes_; }
    [[nodiscard]] ReplyReading& replies() { return *replies_; }
    [[nodiscard]] WorkflowSide& workflows() { return *workflows_; }
    [[nodiscard]] VoiceSide& voice() { return *voice_; }
    [[nodiscard]] RuleSide& rules() { return *rules_; }

private:
    explicit Coordinator(Parts parts);

    // Before a request is decided: when a question was last open, and a
    // task the engine let go no longer shown as running.
    void settleBeforeRequest();
    [[nodiscard]] RequestState requestState() const;
    // Carries out what `decide` made of a request.
    Outcome carryOut(RequestDecision decision, Source source, bool fromCompanion);
    // A typed clinical review request, run alone once the Mac is otherwise quiet.
    Outcome startPhysicianReview(const std::string& text, Source source, bool fromCompanion);
    // The sentence that explains why a new task cannot run (shown, and the
    // permission settings opened), or none.
    std::optional<std::string> blockReason(Source source);
    using Admission = std::function<void(std::function<void(bool)>)>;
    // The step a queued request passes before the engine is called.
    Admission acceptTask(const std::string& text, bool needsModel);
    // Forgets a request that will not run; with a reason, its row says why.
    void dropRequest(const std::string& text, const std::optional<std::string>& reason = std::nullopt);
    // `after` runs on the main thread once the job ended, ran or refused.
    void queue(Admission admit, std::function<ToviAgent::TaskRecord(EngineDriving&)> run,
               std::function<void(bool ran)> after = {});
    void queueTask(const std::string& text, Source source, bool needsModel,
                   std::function<ToviAgent::TaskRecord(EngineDriving&)> run);
    // A task queued on its own (a review, a replay), shown as replaying until it ends.
    void queueAlone(const std::string& title, std::function<ToviAgent::TaskRecord(EngineDriving&)> run);
    void newConversation();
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
    // The voice follow-up window stays open a while longer.
    void raiseFollowUp();
    // The bar's step-aside, told by the live system's own-window tracker.
    void installBarAside();
    [[nodiscard]] std::shared_ptr<MonitorWork> makeWork();
    // Runs a side's `work` off the main thread while the coordinator lives.
    [[nodiscard]] std::function<void(std::function<void()> work)> sideWork();

    // Each builds its side (the companion's once the coordinator is owned).
    void makeSettings(ToviSettings settings);
    void makeMachine();
    void makeModels(std::shared_ptr<ToviCore::ModelBackend> backend);
    void attachCompanion();
    void makeWorkflows();
    void makeVoice();
    void makeRuleBook();
    // The app shares its screen with the phone.
    [[nodiscard]] bool gateSharing() const;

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
    std::unique_ptr<ConfirmPolicies> confirmPolicies_;
    std::unique_ptr<NotesPage> notes_;
    std::shared_ptr<EventApplier> events_;
    std::shared_ptr<Cards> cards_;
    std::shared_ptr<UserLinkBridge> bridge_;
    // Built on first use.
    std::shared_ptr<ServerSide> server_;
    bool started_ = false;
    std::string version_;
    std::unique_ptr<CoordinatorJobs> jobs_;
    bool shutDown_ = false;
    std::shared_ptr<MachineSide> machine_;
    std::shared_ptr<CompanionSide> companion_;
    std::shared_ptr<ModelSide> models_;
    std::unique_ptr<ReplyReading> replies_;
    std::shared_ptr<WorkflowSide> workflows_;
    std::shared_ptr<VoiceSide> voice_;
    std::shared_ptr<RuleSide> rules_;
};

}  // namespace ToviKit
