#pragma once
// The engine that runs the person's requests as tasks, one at a time: it
// installs a TaskContext per task (replacing one still running), tells the
// app what the task does through one serial event queue, watches the task's
// time ceiling, and seals every task once into its TaskRecord while keeping
// a small memory of the conversation for the next tasks.
//
// It stands on the ToviCore protocols alone. `lock` guards every mutable
// field, and the state of the work it owns beside its loop, which shares it:
// the model session (SessionBook), the look ahead of a request (LookAhead)
// and the action done ahead (AheadStep). Members named `…Locked`, the
// engine's and theirs, expect it held. The engine lock is taken before a
// task's lock, never the other way, and no protocol call (actuator, session,
// event callback) is made while it is held.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviAgent/Clinical/ReviewPlan.h"
#include "ToviAgent/Engine/AheadStep.h"
#include "ToviAgent/Engine/LookAhead.h"
#include "ToviAgent/Engine/ReadyRequest.h"
#include "ToviAgent/Engine/SessionBook.h"
#include "ToviAgent/Engine/TaskLearning.h"
#include "ToviAgent/Steps/ChartChecks.h"
#include "ToviAgent/Task/CarriedTry.h"
#include "ToviAgent/Records/ActionFeed.h"
#include "ToviAgent/Records/AuditLog.h"
#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/EngineSettings.h"
#include "ToviAgent/Records/LessonStore.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviAgent/Records/StepOutcome.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviAgent/Requests/ClickRouter.h"
#include "ToviAgent/Requests/SoundAlike.h"
#include "ToviAgent/Routes/Workflows.h"
#include "ToviAgent/Sight/Locating.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Gate/StandingRule.h"
#include "ToviCore/Gate/UserLink.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/Waits.h"
#include "ToviCore/Screen/ScreenWatch.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviAgent {

// The routes beside the engine's turn loop (FixedRoutes/).
class ChartRoutes;
class DirectRoutes;
class StepLists;

class AgentEngine : public std::enable_shared_from_this<AgentEngine> {
public:
    struct Parts {
        std::shared_ptr<ToviCore::ModelBackend> backend;
        std::shared_ptr<ToviCore::Perceiver> perceiver;
        std::shared_ptr<ToviCore::Actuator> actuator;
        std::shared_ptr<ToviCore::Settler> settler;
        std::shared_ptr<ToviCore::ActionGate> gate;
        std::shared_ptr<ToviCore::UserLink> user;
        std::shared_ptr<MemoryStore> memory;
        std::shared_ptr<AuditLog> audit;  // none: no audit lines
        EngineSettings settings;
        std::shared_ptr<LessonStore> lessons;  // none: lessons kept in memory only
        const ToviCore::Clock& clock;
        ToviCore::Sleeper& sleeper;  // paired with `clock`
        const ToviCore::WallClock& wall;
        // Where a task's work and its watchdog run; the engine's own threads when empty.
        ToviCore::Waits::Spawn spawn = {};
        // Where the physician review finds its literature index: the environment's variable, else the store folder
        // (the agent's own when none is given).
        PhysicianReview::Library::Environment environment = PhysicianReview::Library::processEnvironment();
        std::optional<ToviPlatform::Files::Path> storeFolder = std::nullopt;
    };

    static constexpr const char* modelUnavailable = "Working on a request with the model is not available yet.";
    static constexpr double previousReplySeconds = 600;
    static constexpr double answerWindowSeconds = 120;
    static constexpr double ceilingGraceSeconds = 15;
    static constexpr std::size_t recentLines = 3;
    static constexpr std::size_t maxFastNotes = 5;

    [[nodiscard]] static std::shared_ptr<AgentEngine> make(Parts parts);
    // Shuts down (see shutdown()).
    ~AgentEngine();
    AgentEngine(const AgentEngine&) = delete;
    AgentEngine& operator=(const AgentEngine&) = delete;

    // Runs the request as a task and returns its record once sealed and its
    // end events delivered.
    TaskRecord run(const std::string& text, bool addressed = true);

    // Stops the running task and whatever the engine does ahead or in the
    // background, and returns once none of its jobs runs, every run() and
    // actAhead() under way has returned and the events are delivered; no
    // event follows. Requests after it end at once as stopped.
    // The owner calls it before the parts it lent (clock, sleeper, wall
    // clock, what `onEvent` reaches) go away.
    void shutdown();
    [[nodiscard]] bool isShutDown() const;
    static constexpr const char* shutDownError = "shut down";
    // What the person reads when a route ended without an answer (a fault).
    static constexpr const char* routeFailed = "Something went wrong, so I stopped.";

    [[nodiscard]] bool isRunning() const;
    // The last model task asked the person, less than 120 s ago.
    [[nodiscard]] bool isAwaitingAnswer() const;
    [[nodiscard]] bool currentTaskUsesModel() const;
    [[nodiscard]] EngineSettings settings() const;
    void setOnEvent(AgentEventHandler handler);
    // The bundle identifier of the front app, asked whether it still matches a look.
    using Frontmost = std::function<std::optional<std::string>()>;
    void setFrontmostBundleID(Frontmost frontmost);

    // --- Collaborators given after construction ---------------------------------
    void setWatch(std::shared_ptr<ToviCore::ScreenWatch> watch);
    void setCamera(std::shared_ptr<ToviCore::CameraEye> camera);
    void setClickRouter(std::shared_ptr<ClickRouter> router);
    void setRuleBook(std::shared_ptr<ToviCore::RuleBook> rules);
    void setAudit(std::shared_ptr<AuditLog> audit);

    // --- Steering, stopping and holding ---------------------------------------------
    // Words said while a task runs: to the running model task, else kept for the next model turn.
    void steer(const std::string& text);
    // Tells the app, once, which of a sealed task's words it never used.
    void reportLateSteers(const std::shared_ptr<TaskContext>& task);
    // Stops the running task ("stopped" is the ordinary reason; any other is the record's error),
    // or with none running forgets the open question.
    void stop(const std::string& reason = "stopped");
    [[nodiscard]] std::int64_t stopCount() const;
    // Holds the running task for at most `timeout` seconds; a second hold prolongs it.
    void hold(double timeout);
    void release();
    [[nodiscard]] bool isHeld() const;
    // Words said while no model task ran, for the next turn input.
    [[nodiscard]] std::vector<std::string> pendingSteer() const;

    // Installs a new task, sealing one still running as replaced; `configure`
    // sets fields of the new context before it is installed.
    std::shared_ptr<TaskContext> begin(const std::string& text, const std::string& kind,
                                       const std::function<void(TaskContext&)>& configure = {});

    // --- Events and phases ----------------------------------------------------
    void enqueue(const AgentEvent& event, const std::shared_ptr<TaskContext>& task);
    // Queued unless the task is finished.
    void emit(const AgentEvent& event, const std::shared_ptr<TaskContext>& task);
    // Kept as the task's last phase; sent unless the task is held.
    void phase(Phase phase, const std::shared_ptr<TaskContext>& task);
    // A progress sentence, shown as a finished step.
    void showProgress(const std::shared_ptr<TaskContext>& task, const std::string& text);

    // --- Model sessions ----------------------------------------------------------
    // The model session kept across tasks and its one-turn claim; its members named …Locked are the engine's own.
    [[nodiscard]] SessionBook& sessions() { return sessions_; }
    // Whether the look still belongs to the app in front.
    [[nodiscard]] bool appMatches(const ToviCore::Observation& observation) const;
    // The screen watch's mark to take before a look, when the screen is watched.
    [[nodiscard]] std::optional<ToviCore::WatchMark> lookMark() const;

    // --- Pre-look and configuration changes ---------------------------------------
    // Gets ready for a request still being spoken: a look at the screen, a
    // session built or warm, and (with `sendAhead`) the screen sent ahead to a
    // compact session. Returns at once.
    void prepare(bool sendAhead = true);
    // The look taken ahead of a request, finished (LookAhead).
    [[nodiscard]] std::optional<LookAhead::Prepared> prepared() const;
    // Forgets the whole conversation, stopping the running task first.
    void resetConversation();
    // A new model back-end in the same conversation, stopping the running task first.
    void swap(std::shared_ptr<ToviCore::ModelBackend> backend);
    void update(const EngineSettings& settings);
    // Every performed action makes earlier pre-looks stale.
    void markAction();
    [[nodiscard]] ToviCore::ObserveOptions lookOptions() const;

    // --- Acting ahead -------------------------------------------------------------
    // Carries out a ready action while the person is still speaking (AheadStep::act).
    using Covers = AheadCovers;
    bool actAhead(const ToviCore::Action& action, const std::string& words,
                  std::optional<std::int64_t> stopsSeen = std::nullopt, Covers covers = {});
    // The action done ahead and the note it leaves; its members named …Locked are the engine's own.
    [[nodiscard]] AheadStep& ahead() { return ahead_; }
    // A direct route's short wait for more words: true as soon as the person added some.
    bool wordsArrive(const std::shared_ptr<TaskContext>& task);
    static constexpr double wordsPollSeconds = 0.005;

    // --- The first look --------------------------------------------------------
    struct FirstLook {
        Look look;
        double ms = 0;              // 0 for a finished pre-look
        bool pictureReady = false;  // the picture was read for this look
        std::optional<ToviCore::WatchMark> mark;
    };
    // A fresh enough pre-look (finished, or in flight and started recently)
    // of the app still in front, else a new look. The wait for a pre-look in
    // flight ends with the task.
    FirstLook firstObservation(const std::shared_ptr<TaskContext>& task);
    // The look becomes the task's current one and the one shown to the model.
    static void show(const Look& look, TaskContext& task, const std::optional<ToviCore::WatchMark>& mark);
    // Names on screen to match misheard words against: the Dock, running apps, windows and tabs.
    [[nodiscard]] static std::vector<SoundAlike::Name> soundAlikeNames(const ToviCore::Observation& observation);

    // --- Learning from tasks (TaskLearning) ------------------------------------------
    // The note on approaches that did not work earlier in the conversation; each is named at most three times.
    std::optional<std::string> carriedNote();
    [[nodiscard]] std::vector<CarriedTry> carried() const;
    // Keeps the latest look with a picture as the task's reference picture; the thumbnail is the first one's.
    void rememberForSight(TaskContext& task, const Look& look);
    // Returns once the lesson updates queued so far are applied.
    void flushLessons();

    // --- Turn input --------------------------------------------------------------
    // What the model receives as the user side of a task's first turn on a
    // session: one text part (the screen, the date, notes for the app in
    // front, a recap, the engine's notes, the request and hints) and at most
    // one picture. Takes the words and notes waiting for the next turn and
    // records the screen the model was shown.
    [[nodiscard]] std::vector<ToviCore::LLMPart> turnInput(const std::shared_ptr<TaskContext>& task,
                                                           const std::shared_ptr<ToviCore::ModelSession>& session,
                                                           Look look, bool freshSession);
    static constexpr std::size_t soundAlikeLimit = 4;
    static constexpr std::size_t windowsConsidered = 20;
    static constexpr std::int64_t picturelessContent = 5;  // more content lines than this: no picture needed

    // --- The model turn loop ----------------------------------------------------------
    // Serves one call of the computer tool for a task: the batch, the next look, the result.
    using ToolServer =
        std::function<ToviCore::ToolResult(const ToviCore::ToolCall& call, const std::shared_ptr<TaskContext>& task)>;
    // Until the tool-call turns stand, every call is answered that acting is not available yet.
    void setToolServer(ToolServer server);
    // Drives the task through the model until it is sealed: claims the
    // session, sends the first input, pushes back an unfinished ending with
    // a fresh look, and retries once on a fresh session when a reused one fails.
    void modelTurns(const std::shared_ptr<TaskContext>& task, Look obs, std::shared_ptr<ToviCore::ModelSession> session,
                    bool reused, bool pictureReady);
    // The input of a turn's first call: from `obs`, or a fresh look (without
    // its picture where that is not needed) where the screenshot policy
    // asks for one; none when the task ended while looking.
    [[nodiscard]] std::optional<std::vector<ToviCore::LLMPart>> firstTurnInput(
        const std::shared_ptr<TaskContext>& task, const std::shared_ptr<ToviCore::ModelSession>& session, Look obs,
        bool reused, bool pictureReady, bool compact, const ToviCore::ObserveOptions& options, ScreenshotPolicy policy);
    // One call of the session: its result, or what it threw.
    struct TurnCall {
        std::optional<ToviCore::TurnResult> result;
        std::exception_ptr failure;
    };
    [[nodiscard]] TurnCall callModel(const std::shared_ptr<TaskContext>& task,
                                     const std::shared_ptr<ToviCore::ModelSession>& session,
                                     const std::vector<ToviCore::LLMPart>& input, bool thinking);
    // The input that pushes back an unfinished ending: `message` with a
    // fresh look; none when the task ended while looking.
    [[nodiscard]] std::optional<std::vector<ToviCore::LLMPart>> pushbackInput(const std::shared_ptr<TaskContext>& task,
                                                                              const std::string& message,
                                                                              const std::string& text, bool compact);
    void modelTurnStarts(TaskContext& task);
    void sessionEvent(const ToviCore::SessionEvent& event, const std::shared_ptr<TaskContext>& task);
    static constexpr const char* stoppedToolResult = "Stopped. Do nothing more.";
    static constexpr const char* toolsUnavailable = "Acting on the screen is not available yet. Do nothing more.";
    static constexpr const char* emptyReply = "The model sent an empty reply. Try again.";
    static constexpr const char* modelFailed = "Something went wrong talking to the model.";
    static constexpr std::int64_t maxPushbacksInARow = 2;
    static constexpr std::int64_t maxStallStreak = 7;
    static constexpr std::int64_t sparseContent = 6;

    // --- Model work ------------------------------------------------------------------
    // The route of a model task: the answer to the engine's own question, a
    // mere acknowledgement, chart drafting, or the first look beside opening
    // a session and then the turn loop.
    void modelWork(const std::shared_ptr<TaskContext>& task);
    static constexpr double engagementSeconds = 20;
    static constexpr double acknowledgementSeconds = 120;
    static constexpr const char* answerNote =
        "If this answers your question, finish only the original request. For a choice, select the named option "
        "once and finish. Do not book, submit or take a further step unless requested.";

    // --- Sight ------------------------------------------------------------------------
    // What one executed step came to.
    using Outcome = StepOutcome;
    // The resolver of sight words for one tool call; empty unless the task is
    // a model task, looks take a screenshot and the task's session answers
    // questions about pictures. It holds the engine weakly.
    [[nodiscard]] ActionFeed::Resolver sightResolver(const std::shared_ptr<TaskContext>& task);
    // The point (screenshot pixels) of what the ask names, or why not; never throws.
    [[nodiscard]] Locating::Answer locate(const Sight::Ask& ask, const std::shared_ptr<TaskContext>& task,
                                          const std::shared_ptr<ToviCore::ModelSession>& session);
    // A fresh look for sight once the last action settled and the hold ended;
    // none when the task stopped or finished on the way.
    [[nodiscard]] Look sightLook(const std::shared_ptr<TaskContext>& task, bool picture, bool readPicture);
    // The labelled grid shown to the model while it still fits the look.
    [[nodiscard]] std::optional<Labelled> liveLabelled(const std::shared_ptr<TaskContext>& task,
                                                       const ToviCore::Observation& observation) const;
    // A look request answered with a picture, whether it is the whole screen,
    // and its sentences; none when this task and session cannot look.
    [[nodiscard]] std::optional<LookResult> showLook(const Sight::Look& look, const std::shared_ptr<TaskContext>& task,
                                                     const ToviCore::Observation& observation);
    // Before acting: whether the things read from the picture that the action
    // names are still there. None: go on, against `observation` (replaced by a
    // fresh look when one was taken); else the refused or stopped step.
    [[nodiscard]] std::optional<Outcome> recheckSeen(const ToviCore::Action& action,
                                                     const std::shared_ptr<TaskContext>& task, Look& observation,
                                                     std::int64_t index, const std::string& summary);
    // The screen a look shows, for kept grids and boards.
    [[nodiscard]] static std::string boardKey(const ToviCore::Observation& observation);
    // The miss for a cell label the labelled grid does not have.
    [[nodiscard]] static std::string noSuchLabel(const Sight::Ask& ask, const Labelled& labelled);

    // --- Direct routes, ready action lists and workflows ---------------------------
    // Runs one action of a task through the gate, the person and the
    // actuator, leaving its step record; `replay` is the workflow step being
    // replayed, `seen` what sight found for a target named by words. Without
    // one the direct routes are not taken and ready lists and replays fail
    // with `stepsUnavailable`.
    // `clinical`: a chart step, checked against a fresh look of the same chart and recorded without its text.
    // `chart`: a drafting step, delivered only while the chart reads as this form.
    using StepServer = std::function<Outcome(const ToviCore::Action& action, const std::shared_ptr<TaskContext>& task,
                                             const WorkflowStep* replay, const Sight::Found* seen, bool clinical,
                                             const ClinicalPlanning::Form* chart)>;
    void setStepServer(StepServer server);
    // The step path over the engine's own gate, person and actuator, for setStepServer.
    [[nodiscard]] StepServer runnerSteps();
    // The tool-call turns over the engine's parts and its step server, for setToolServer.
    [[nodiscard]] ToolServer toolTurns();
    static constexpr const char* stepsUnavailable = "Acting on the screen is not available yet.";

    // Runs a ready list of actions as a task of kind "reflex"; with
    // `handOver` a failed step hands the task to the model.
    TaskRecord runActions(const std::vector<ToviCore::Action>& actions, const std::string& title,
                          const std::string& reply, bool handOver = false);
    // Ready actions a request came with, and what to say when they are done.
    using Instant = ReadyInstant;
    // Runs a request while its steps go to `into`.
    TaskRecord recordRequest(const std::string& text, bool addressed, const std::optional<Instant>& instant,
                             std::shared_ptr<WorkflowRecording> into);
    // Replays a saved workflow step by step; `inputs` are the texts of its fill steps, by 0-based index.
    TaskRecord replay(const RecordedWorkflow& workflow, const std::map<std::size_t, std::string>& inputs);

    // The task bodies: each finishes its task, sealing it or handing it to the turn loop.
    // The bodies of ready lists and replays, for a task begun already.
    [[nodiscard]] const StepLists& lists() const { return *lists_; }
    // A ready list whose step failed becomes a model task told what was already done.
    void reflexToModel(const std::shared_ptr<TaskContext>& task, const ToviCore::Action& failed,
                       const ToviCore::ActionResult& result,
                       const std::vector<std::pair<ToviCore::Action, ToviCore::ActionResult>>& done);
    // A look between replayed or clinical steps: elements only, the clinical
    // checks when asked, its time booked on the task.
    Look workflowLook(const std::shared_ptr<TaskContext>& task, bool clinical, const std::set<std::string>& readback);
    // One step through the step server; the task's recording gets it.
    Outcome execute(const ToviCore::Action& action, const std::shared_ptr<TaskContext>& task,
                    const WorkflowStep* replay = nullptr, const Sight::Found* seen = nullptr, bool clinical = false,
                    const ClinicalPlanning::Form* chart = nullptr);

    // The person said more than the request: words added to the task, or steering words waiting.
    [[nodiscard]] bool saidMore(const std::shared_ptr<TaskContext>& task) const;

    // --- Ending ---------------------------------------------------------------
    // Seals the task; with `interrupt` it then cancels it, interrupts its turn
    // and lets go of held keys and buttons (sealed first, so that the turn the
    // cancel ends finds it sealed and cannot seal it as stopped).
    void end(const std::shared_ptr<TaskContext>& task, TaskState state, const std::string& reply,
             const std::optional<std::string>& error, bool interrupt, bool silent = false);
    // True when this call sealed the task.
    bool sealLocked(const std::shared_ptr<TaskContext>& task, TaskState state, const std::string& reply,
                    const std::optional<std::string>& error, bool silent);
    // "I stopped after 2 hours without finishing." for 7200 s.
    [[nodiscard]] static std::string timeCeilingMessage(double seconds);

    // --- The conversation's memory, for the next turns ---------------------------
    struct FastNote {
        std::string task;
        std::string text;
        bool operator==(const FastNote&) const = default;
    };
    struct LastReply {
        std::string text;
        double at = 0;
    };
    [[nodiscard]] std::vector<std::string> recent() const;
    [[nodiscard]] std::vector<FastNote> fastNotes() const;

private:
    explicit AgentEngine(Parts parts);
    // What the engine lends the routes beside its turn loop (internal/Lending.h).
    struct Lending;

    // The engine's settings, events and phases for the step and turn paths, holding it weakly.
    struct WeakHooks {
        std::function<EngineSettings()> settings;
        std::function<void(const AgentEvent&, const std::shared_ptr<TaskContext>&)> emit;
        std::function<void(Phase, const std::shared_ptr<TaskContext>&)> phase;
    };
    [[nodiscard]] WeakHooks weakHooks();
    // Starts a job on the engine's spawn, counted by its gate while it runs so
    // that shutdown() waits for it. Once the gate is closed the job does not
    // run and `refused` runs instead (now, or where the job would have run);
    // `refused` must not touch the engine, which may be gone by then. False
    // when refused at once.
    bool spawnJob(std::function<void()> job, std::function<void()> refused = {});
    // A task's route on a job: a route that throws or returns without sealing
    // its task seals it as failed, so that whoever waits on the record is
    // released. After shutdown the task is sealed as stopped already.
    void startRoute(const std::shared_ptr<TaskContext>& task, std::function<void()> route);
    void watchdog(const std::shared_ptr<TaskContext>& task, double ceiling);
    void sealFastPathLocked(const std::shared_ptr<TaskContext>& task, TaskState state);
    void noteReflexLocked(const std::shared_ptr<TaskContext>& task, TaskState state);
    void addFastNoteLocked(FastNote note);
    // The direct routes' shared steps: the model takes the task with this look;
    // a fresh look with its mark, shown; the fast seal begins.
    void handOver(const std::shared_ptr<TaskContext>& task, const Look& look, bool pictureReady);
    FirstLook freshLook(const std::shared_ptr<TaskContext>& task);
    // A direct route's first look, booked and shown; none when the task is over.
    std::optional<FirstLook> routeLook(const std::shared_ptr<TaskContext>& task);
    void beginFastSeal(const std::shared_ptr<TaskContext>& task);
    // Waits for the screen after a step; the time goes to the task's settling.
    void settleAfter(const std::shared_ptr<TaskContext>& task, const ToviCore::Action& action,
                     const ToviCore::ActionResult& result);
    // The routes a task takes until their own work exists: each ends the task with its sentence.
    void unavailableRoute(const std::shared_ptr<TaskContext>& task, const std::string& sentence);
    // What the person reads of a failed exchange with the model, and what the record keeps.
    struct ErrorWords {
        std::string reply;
        std::string error;
    };
    [[nodiscard]] static ErrorWords errorWords(const std::exception_ptr& error);
    ToviCore::ToolResult serveTool(const ToviCore::ToolCall& call, const std::shared_ptr<TaskContext>& task);
    // The session's unsent words back to the task, late words to the app, the session back.
    void afterTurn(const std::shared_ptr<TaskContext>& task, const std::shared_ptr<ToviCore::ModelSession>& session);
    void sealTurn(const std::shared_ptr<TaskContext>& task, TaskState state, const std::string& reply,
                  const std::optional<std::string>& error = std::nullopt);
    // A look taken for the turn loop, its time booked on the task.
    Look turnLook(const std::shared_ptr<TaskContext>& task, const ToviCore::ObserveOptions& options,
                  std::optional<ToviCore::WatchMark>& mark);
    void holdTimer(const std::shared_ptr<TaskContext>& task, double timeout, std::int64_t gen);
    // After a hold ended: the phase the task was in, unless it is sealed.
    void resumePhase(const std::shared_ptr<TaskContext>& task);

    [[nodiscard]] ToviCore::ObserveOptions lookOptionsLocked() const;
    void finishPreLook(std::shared_ptr<LookAhead::InFlight> look, std::int64_t epoch,
                       std::optional<ToviCore::WatchMark> mark, bool sendAhead);

    mutable std::mutex lock;
    Parts parts_;
    ToviCore::Waits::Spawn spawn_;
    // Every job the engine started while it runs; closed by shutdown().
    std::shared_ptr<ToviPlatform::JobGate> jobs_ = ToviPlatform::JobGate::make();
    // Cancelled by shutdown(): reaches session builds and other background work.
    std::shared_ptr<ToviCore::CancelToken> closing_ = ToviCore::CancelToken::make();
    bool shutDown_ = false;
    AgentEventHandler onEvent_;
    Frontmost frontmost_;
    std::shared_ptr<ClickRouter> clickRouter_;
    std::shared_ptr<ToviCore::ScreenWatch> watch_;
    AheadStep ahead_;
    SessionBook sessions_;
    std::int64_t stops_ = 0;
    std::shared_ptr<ToviCore::CameraEye> camera_;
    std::shared_ptr<ToviCore::RuleBook> ruleBook_;
    std::shared_ptr<TaskContext> current_;
    std::vector<std::string> recent_;
    std::optional<LastReply> lastReply_;
    std::vector<std::string> pendingSteer_;
    std::vector<FastNote> fastNotes_;
    LookAhead looks_;
    bool awaitingAnswer_ = false;
    double awaitingSince_ = 0;
    std::int64_t conversationGen_ = 0;
    double lastEngagedAt_ = -1'000'000;
    double lastAskedAt_ = -1'000'000;
    bool cameraWorked_ = false;
    ToolServer toolServer_;
    StepServer stepServer_;
    // The routes on the patient chart, over the engine's step path.
    std::unique_ptr<ChartRoutes> chart_;
    // Ready lists and replays, over the same.
    std::unique_ptr<StepLists> lists_;
    // The window switch and the single click.
    std::unique_ptr<DirectRoutes> direct_;
    // Last, so that they are destroyed first: their pending work still sees the fields above.
    // What the conversation learns from its tasks, guarded by `lock`.
    TaskLearning learning_;
    ToviPlatform::SerialQueue events_{"tovi.engine.events"};
    // The default spawn's threads, joined before anything else goes.
    ToviPlatform::ThreadGroup threads_{"tovi.engine"};
};

}  // namespace ToviAgent
