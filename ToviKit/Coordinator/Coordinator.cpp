/*
 * Builds the coordinator and its sides, carries requests to the engine and stops them again.
 * handle settles stale state, has decide choose from a snapshot, and carryOut acts on the choice.
 * A task then passes admission on the main thread, runs on the engine away from it, and its record
 * comes back to the main thread. The stop generation ties these steps together: acceptTask
 * remembers it, stopEverything raises it, and a request holding an older number is dropped.
 * Requests and their sources are kept in the applier's book, which the sides share through hooks.
 */
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/Workflows/WorkflowSide.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/ReadingAloud/ReplyReading.h"

#include <algorithm>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviKit/CompanionSide/CompanionSide.h"
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/ConfirmPolicies.h"
#include "ToviKit/Coordinator/CoordinatorJobs.h"
#include "ToviKit/History/HistoryRedaction.h"
#include "ToviKit/StandingRules/RuleSide.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviKit/NotesHistory/NotesPage.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;
using ToviReflex::ControlIntent;

constexpr const char* noteSymbol = "text.bubble";

// The coordinator's clock as the cards read it.
class DepsClock final : public ToviCore::Clock {
public:
    // The function must not be empty: now() calls it unchecked, and an empty std::function throws.
    explicit DepsClock(std::function<double()> now) : now_(std::move(now)) {}
    double now() const override { return now_(); }

private:
    std::function<double()> now_;
};

// The step bracket of the person's machine as the applier's queue hooks.
EventApplier::QueueHooks takeoverHooks(MachineSide::StepBracket bracket, std::function<double()> uptime) {
    return {
        .suspendTakeover = std::move(bracket.suspend),
        .resumeTakeover = std::move(bracket.resume),
        .resumeAllTakeover = std::move(bracket.resumeAll),
        .uptime = std::move(uptime),
    };
}

// The app's own windows looked at again (a card opened, a task started); none without a live system.
std::function<void()> refreshOwnWindows(const std::shared_ptr<LiveSystem>& live) {
    // Returning nullptr makes an empty hook, so its user can see there is nothing to call. The
    // function otherwise holds what ownWindows() returned, not the live system itself.
    if (!live) return nullptr;
    return [own = live->ownWindows()] { own->refresh(); };
}

// Joins several lambdas into one visitor for std::visit. The using line brings their call
// operators into one scope so overload resolution picks by type, and an alternative without a
// lambda fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Construction is in two steps because weak_from_this works only once a shared pointer owns the
// object, and installBarAside needs it. Whatever hands out weak references to the coordinator
// belongs here rather than in the constructor.
std::shared_ptr<Coordinator> Coordinator::make(Parts parts) {
    std::shared_ptr<Coordinator> coordinator(new Coordinator(std::move(parts)));
    coordinator->settings_->applyFirst();
    coordinator->makeRuleBook();
    if (coordinator->deps_.live) coordinator->installBarAside();
    coordinator->attachCompanion();
    coordinator->voice_->attach();
    coordinator->rules_->attach();
    return coordinator;
}

// Many hooks made here capture this and read sides built further down; the applier's endPending,
// for one, uses cards_. They may be stored now but must not be called until the side they read
// exists.
Coordinator::Coordinator(Parts parts)
    : model_(std::move(parts.model)),
      main_(parts.main),
      deps_(std::move(parts.deps)),
      engineBox_(std::make_shared<EngineBox>(std::move(parts.engine))),
      routerBox_(std::make_shared<RouterBox>(std::move(parts.router))),
      confirmPolicies_(std::make_unique<ConfirmPolicies>()),
      version_(std::move(parts.version)),
      jobs_(std::make_unique<CoordinatorJobs>(*main_)) {
    // A monitor passed in wins over the live system's. This is settled first because the step
    // bracket below is made from it.
    if (deps_.live && !deps_.inputMonitor) deps_.inputMonitor = deps_.live->monitor();
    if (!deps_.workflowStore) deps_.workflowStore = std::make_shared<ToviAgent::WorkflowStore>(std::nullopt, false);
    model_->sharedServer.set(deps_.serverConnector != nullptr);
    // The script function is tested before it is called, since calling an empty one would throw.
    // With a connector it is not asked at all.
    model_->ownServerTunnel.set(deps_.serverConnector || (deps_.modelsScript && deps_.modelsScript()));
    makeSettings(std::move(parts.settings));
    makeModels(std::move(parts.backend));
    replies_ = std::make_unique<ReplyReading>(ReplyReading::Parts{
        .model = model_,
        .main = main_,
        // Anything else uses the voice or the screen: no reply is read aloud.
        .busy =
            [this] {
                return engineRunning() || model_->isRunning() || !events_->book().pendingOrigins.empty() ||
                       model_->confirm().has_value() || model_->question().has_value() ||
                       machine_->screenUnavailable().has_value() || !settings().liveModel.empty() ||
                       model_->companionOpen() || settings().listenMode != ToviUI::UIListenMode::off ||
                       !model_->listener().isOff() || model_->talkHeld() || voice_->listen().pushToTalkActive();
            },
        .notice = [this](const std::string& text) { showNotice(text); },
    });
    makeWorkflows();
    notes_ = std::make_unique<NotesPage>(NotesPage::Parts{
        .model = model_,
        .memory = deps_.memory,
        .lessons = deps_.lessons,
        .history = deps_.history,
        .date = deps_.date,
        .appName = deps_.appName,
    });
    // The applier lives only as long as the coordinator: its hooks may read it.
    events_ = EventApplier::make(
        *model_,
        {
            .queue = takeoverHooks(MachineSide::stepBracket(deps_.inputMonitor, deps_.live), deps_.clock),
            .settings = [this] { return settings(); },
            .engineRunning = [this] { return engineRunning(); },
            .engineAwaitingAnswer = [this] { return engineAwaitingAnswer(); },
            .currentTaskUsesModel =
                [this] {
                    const auto engine = engineBox_->get();
                    return engine && engine->currentTaskUsesModel();
                },
            .endPending = [this](const std::string& taskID) { cards_->endPending(taskID); },
            .ruleBackstop = [this] { rules_->backstop(); },
            .takeRuleOrigin = [this](const std::string& text) -> std::optional<std::string> {
                // The trigger crosses the applier as its raw string, and ruleStep and
                // ruleTaskEnded turn it back into a value.
                const auto trigger = rules_->takeOrigin(text);
                if (!trigger) return std::nullopt;
                return ToviCore::rawValue(*trigger);
            },
            .ruleStep =
                [](const std::string& trigger) {
                    // An unknown string falls back to snap here because a step must be returned.
                    // ruleTaskEnded has no such need and ignores an unknown string.
                    return RuleSide::ruleStep(ToviCore::fromRaw<SoundTrigger>(trigger).value_or(SoundTrigger::snap));
                },
            .ruleTaskEnded =
                [this](const std::string& trigger) {
                    const auto sound = ToviCore::fromRaw<SoundTrigger>(trigger);
                    if (sound && rules_->runner()) rules_->runner()->ruleTaskEnded(*sound);
                },
            .policyToTask = [this](const std::string& text,
                                   const std::string& taskID) { confirmPolicies_->taskStarted(text, taskID); },
            .dropTaskPolicy = [this](const std::string& taskID) { confirmPolicies_->taskEnded(taskID); },
            .stopReplyPlayback = [this] { replies_->stop(); },
            .refreshOwnWindows = refreshOwnWindows(deps_.live),
            .armInput = [this](bool armed) { machine_->armInput(armed); },
            .releaseUtteranceHold = [this] { voice_->releaseHold(); },
            .refreshWorkflowsWhileRecording =
                [this] {
                    if (workflows_->recording()) workflows_->refresh();
                },
            .playTone =
                [this](FinishTone tone) {
                    voice_->playEarcon(tone == FinishTone::done ? ToviVoice::Earcons::Kind::done
                                                                : ToviVoice::Earcons::Kind::error);
                },
            .serverUnreachable = [this] { server().monitor().noteUnreachable(); },
            .modelSucceeded =
                [this] {
                    // No pings are due before the driver exists.
                    if (server_ && server_->builtDriver()) server_->builtDriver()->noteModelSuccess();
                },
            .redact = HistoryRedaction::redact,
            .history = deps_.history,
            .now = deps_.clock,
            .date = deps_.date,
        });
    makeMachine();
    cards_ = std::make_shared<Cards>(
        model_, std::make_shared<DepsClock>(deps_.clock),
        CardHooks{
            .currentTaskID = [this] { return events_->book().currentTaskID; },
            .engineRunning = [this] { return engineRunning(); },
            // A shared app's cards always go to the phone, whatever a task's standing policy.
            .sharing = [this] { return gateSharing(); },
            .autonomy = [this] { return settings().autonomy; },
            .policy = [this](const std::string& taskID) { return confirmPolicies_->forTask(taskID); },
            .spoken =
                [this](const std::string& taskID) {
                    // A task with no recorded origin counts as not spoken.
                    const auto& origins = events_->book().taskOrigins;
                    const auto found = origins.find(taskID);
                    return found != origins.end() && found->second == Source::voice;
                },
            .cardsChanged =
                [this] {
                    // Runs on closing as well as opening, so the takeover gate follows the card's
                    // state and askedAt holds the last change, not just the raising.
                    machine_->updateTakeoverGate();
                    events_->book().askedAt = now();
                    if (rules_ && rules_->runner()) rules_->runner()->cardChanged();
                },
            .extendFollowUp = [this] { raiseFollowUp(); },
            .refreshOwnWindows = refreshOwnWindows(deps_.live),
            .graceTakeoverMotion = [this](double seconds) { machine_->graceMotion(seconds); },
            .appendNote = [this](const std::string& text,
                                 const std::string& symbol) { events_->appendNote(text, symbol); },
            .showProgress = [this](const std::string& text,
                                   const std::optional<std::string>& taskID) { events_->showProgress(text, taskID); },
        });
    // Without a reply time no link is made, and userLink() then returns null.
    if (parts.replyTime) {
        // The link is called on engine threads, so it gets the task line to read the live task
        // from and does not reach through the coordinator. It holds the cards weakly and so does
        // not keep them alive.
        bridge_ = std::make_shared<UserLinkBridge>(UserLinkBridge::Parts{
            .cards = cards_,
            .liveTaskID = [line = events_->line()] { return line->liveTaskID(); },
            // The main thread outlives the coordinator; the link holds it without owning it.
            .main = lent(*main_),
            .time = *parts.replyTime,
        });
    }
    // Requests, control phrases and the phone's taps answer cards through these two functions, so
    // they share one path into Cards.
    app.resolveAsk = [this](const std::optional<std::string>& answer, bool byPerson) {
        cards_->resolveAsk(answer, byPerson);
    };
    app.resolveConfirm = [this](bool yes, bool byPerson) { cards_->resolveConfirm(yes, byPerson); };
    makeVoice();
    machine_->updateTakeoverGate();
    workflows_->refresh();
}

// shutdown may have run already; its guard makes this second call do nothing. By now weak
// references no longer lock, so callbacks still queued find no coordinator.
Coordinator::~Coordinator() { shutdown(); }

void Coordinator::shutdown() {
    // The flag tested here is set near the end, not at once, so the stops below still run with the
    // coordinator counted as open.
    if (shutDown_) return;
    // The phone session ends first, while the engine, the cards and the gate it works with are
    // still there.
    companion_->endCompanion("companion closed");
    if (server_) server_->shutdown();
    // The row of the task still running, read before the stop idles it.
    std::optional<std::pair<std::string, ToviUI::UITask>> kept;
    // A copy is taken, because the stop that follows may change or clear the row in the model.
    if (const auto& id = events_->book().currentTaskID)
        if (const auto index = TaskRows::taskIndex(model_->tasks(), id)) kept.emplace(*id, model_->tasks()[*index]);
    stopEverything("quitting");
    if (kept) events_->recordStoppedAtQuit(kept->first, kept->second);
    // The permission poll, the hot keys and the input monitor; then the
    // back-end, which ends the model calls still under way; then the rules.
    machine_->shutdown();
    models_->shutdown();
    rules_->shutdown();
    workflows_->shutdown();
    // An empty callback replaces the one in place, so a later change to the lessons calls nothing
    // here.
    if (deps_.lessons) deps_.lessons->setOnChange({});
    // Answers the requests still waiting for a card. An engine thread blocked on one could
    // otherwise hold its job open while the jobs are being closed.
    if (bridge_) bridge_->shutdown();
    // Listening off (a recogniser's start under way is abandoned) and the
    // screen's frames stopped, off the main thread, waited for 0.5 s at most.
    auto& time = ToviCore::systemTime();
    // A sleeper or clock passed in takes the place of the system's, so the wait below can run on a
    // different time.
    ToviCore::Sleeper& sleeper = deps_.quitSleeper ? *deps_.quitSleeper : time.sleeper;
    (void)jobs_->runWaiting(
        [listener = deps_.listener, live = deps_.live] {
            // The job holds the listener and the live system themselves and not the coordinator:
            // it may outlast the half second and must still have valid objects to stop.
            if (listener) listener->setMode(ToviVoice::ListenMode::off);
            if (live) live->stopScreen();
        },
        0.5, deps_.quitClock ? *deps_.quitClock : time.clock, sleeper);
    voice_->shutdown();
    // Every job ends soon now: what they wait on has been stopped.
    shutDown_ = true;
    // Closed after the flag is set, so an admission that still comes through sees shutDown_ and
    // starts no new run.
    jobs_->close();
    companion_->forgetClosed();
    // Flushed last, after the interrupted task's row and whatever the stops above added.
    if (deps_.history) deps_.history->flush();
    if (deps_.audit) deps_.audit->flush();
}

// The pointer is taken from the box once and held, so swapping the engine between the test and the
// call does no harm.
bool Coordinator::engineRunning() const {
    const auto engine = engineBox_->get();
    return engine && engine->isRunning();
}

bool Coordinator::engineAwaitingAnswer() const {
    const auto engine = engineBox_->get();
    return engine && engine->isAwaitingAnswer();
}

const std::vector<std::pair<std::string, Coordinator::Source>>& Coordinator::pendingOrigins() const {
    return events_->book().pendingOrigins;
}

std::shared_ptr<ToviCore::UserLink> Coordinator::userLink() const { return bridge_; }

// Must be called before the task starts, with exactly the request's text: that text is the key by
// which taskStarted finds the policy.
void Coordinator::setConfirmPolicy(const std::string& text, std::string policy) {
    confirmPolicies_->choose(text, std::move(policy));
}

// The window is only ever lengthened. With an end of 50 and a length of 8, a call at 45 moves the
// end to 53, while one at 40 would give 48 and leaves it at 50.
void Coordinator::raiseFollowUp() {
    auto& book = events_->book();
    book.followUpUntil = std::max(book.followUpUntil, now() + book.followUpWindow);
}

// The engine and the window can disagree for a moment around a task's start or end; either one
// saying yes counts as running.
bool Coordinator::running() const { return engineRunning() || model_->isRunning(); }

void Coordinator::showNotice(const std::string& text) {
    model_->notice.set(text);
    (void)model_->showMessage(text, ToviUI::UIMessageKind::notice, false);
}

// MARK: - Request entry

Coordinator::Outcome Coordinator::handle(const std::string& raw, Source source, bool addressed, bool fromCompanion) {
    const Request request{.text = raw, .source = source, .addressed = addressed, .fromCompanion = fromCompanion};
    // Blank input does not touch askedAt or the running row, but it still goes to decide, which
    // picks its outcome.
    if (!Text::trimmed(raw).empty()) settleBeforeRequest();
    return carryOut(decide(request, requestState(), *routerBox_->get()), source, fromCompanion);
}

void Coordinator::settleBeforeRequest() {
    if (model_->question() || model_->confirm() || engineAwaitingAnswer()) events_->book().askedAt = now();
    // A task the window still shows as running though the engine has let it go.
    events_->reconcileRunning(false);
}

// A snapshot, so the decision works on one consistent set of values. The running state is read
// once and used twice, which keeps the two running fields in agreement.
RequestState Coordinator::requestState() const {
    const bool isRunning = running();
    return {
        .questionOpen = model_->question().has_value(),
        .cardOpen = model_->confirm().has_value(),
        .askPending = cards_->pendingAsk().has_value(),
        .confirmPending = cards_->pendingConfirm().has_value(),
        .running = isRunning,
        .instantTaskRunning = isRunning && events_->currentTaskIsInstant(),
        .awaitingAnswer = engineAwaitingAnswer(),
        .listenMode = settings().listenMode,
        .autonomy = settings().autonomy,
        .provider = settings().provider,
        .liveModel = settings().liveModel,
        .wakeName = wakeName(),
        .now = now(),
        .followUpUntil = events_->book().followUpUntil,
        .screenUnavailable = machine_->screenUnavailable(),
        .frontApp = deps_.frontApp,
    };
}

Coordinator::Outcome Coordinator::carryOut(RequestDecision decision, Source source, bool fromCompanion) {
    using Decision = RequestDecision;
    // The old end is saved before raiseFollowUp moves it; the other way round the saved value
    // would already be the raised one.
    if (decision.followUp == Decision::FollowUp::acceptedAndRaised)
        events_->book().followUpBeforeAccept = events_->book().followUpUntil;
    if (decision.followUp != Decision::FollowUp::kept) raiseFollowUp();
    // Each lambda must return an Outcome, since std::visit needs one result type. They take the
    // decision by reference because some move parts out of it.
    return std::visit(
        Overloaded{
            [](Decision::Done& d) { return d.outcome; },
            [&](Decision::Review& r) { return startPhysicianReview(r.text, source, fromCompanion); },
            [&](Decision::StopAll&) {
                stopEverything("stopped");
                return Outcome{Outcome::Stopped{}};
            },
            [&](Decision::Answer& a) {
                app.resolveAsk(a.text, true);
                return Outcome{Outcome::Answered{}};
            },
            [&](Decision::Control& c) {
                perform(c.intent, source);
                // A spoken or typed stop reports Stopped, the same as StopAll, so callers need not
                // look for it among the controls.
                if (c.intent == ControlIntent::stop) return Outcome{Outcome::Stopped{}};
                return Outcome{Outcome::Control{c.intent}};
            },
            [&](Decision::DeclineAndSteer& d) {
                // The card is declined before the new words go in, so the request it stood for
                // gets its no and the steering is not taken as consent.
                app.resolveConfirm(false, true);
                steer(d.text);
                return Outcome{Outcome::Steered{}};
            },
            [&](Decision::Steer& s) {
                steer(s.text, s.fromCompanion);
                return Outcome{Outcome::Steered{}};
            },
            [&](Decision::Instant& i) {
                if (auto reason = blockReason(source)) return Outcome{Outcome::Blocked{*reason}};
                // Counted before the actions are moved into the instant; afterwards the list can
                // no longer be relied on.
                const auto count = static_cast<std::int64_t>(i.actions.size());
                ToviAgent::ReadyInstant instant{std::move(i.actions), i.spoken};
                queueTask(i.text, source, false, requestRun(i.text, true, std::move(instant), workflows_->recording()));
                return Outcome{Outcome::Actions{count}};
            },
            [&](Decision::Task& t) {
                if (auto reason = blockReason(source)) return Outcome{Outcome::Blocked{*reason}};
                // Checked after the permissions, so a missing permission is reported ahead of any
                // other reason not to run now.
                if (t.notNow) return Outcome{Outcome::Blocked{*t.notNow}};
                const auto& recording = workflows_->recording();
                auto played = models_->runOn(t.text, requestRun(t.text, t.engineAddressed, std::nullopt, recording));
                // The server has to be ready only when the task needs a model and the chosen run
                // does not bring its own.
                queueTask(t.text, source, t.needsModel && !played.ownModel, std::move(played.run));
                return Outcome{Outcome::Submitted{}};
            },
        },
        decision.act);
}

void Coordinator::steer(const std::string& text, bool fromCompanion) {
    // The note is added even when there is no engine to steer, so the person's words still show.
    if (const auto engine = engineBox_->get()) engine->steer(text);
    events_->appendNote((fromCompanion ? "Phone: " : "You: ") + text, noteSymbol);
}

void Coordinator::queueTask(const std::string& text, Source source, bool needsModel,
                            std::function<ToviAgent::TaskRecord(EngineDriving&)> run) {
    model_->notice.set(std::nullopt);
    model_->dismissMessage();
    // Recorded before the request is queued: dropRequest looks the source up here, and the busy
    // checks count the request from this moment.
    events_->book().pendingOrigins.emplace_back(text, source);
    queue(acceptTask(text, needsModel), std::move(run));
}

// Takes a request through three stages: admission in a later main-thread turn, the run away from
// it, and the return to it. `after` hears false when the request is refused and true when the run
// has come back, but is not called if the coordinator is gone, or is shut down by the time
// admission answers.
void Coordinator::queue(Admission admit, std::function<ToviAgent::TaskRecord(EngineDriving&)> run,
                        std::function<void(bool ran)> after) {
    // The engine as it is now; a later swap does not reach this request.
    auto engine = engineBox_->get();
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // Posted rather than called, so the caller gets its outcome first. A stop made later in the
    // same turn raises the generation before admission compares it.
    main_->post([weak, admit = std::move(admit), run = std::move(run), after = std::move(after),
                 engine = std::move(engine)]() mutable {
        admit(
            [weak, run = std::move(run), after = std::move(after), engine = std::move(engine)](bool admitted) mutable {
                const auto self = weak.lock();
                if (!self || self->shutDown_) return;
                // A missing engine is treated like a refusal, so `after` can still undo what its
                // caller set.
                if (!admitted || !engine) {
                    if (after) after(false);
                    return;
                }
                // The job shares ownership of the engine but holds the coordinator weakly: a long
                // run keeps its engine alive without keeping the coordinator alive.
                self->jobs_->offMain([weak, run = std::move(run), after = std::move(after),
                                      engine = std::move(engine)]() -> std::function<void()> {
                    auto record = run(*engine);
                    return [weak, after, record = std::move(record)] {
                        const auto self = weak.lock();
                        if (!self) return;
                        // Called ahead of onTaskReturned, so a state such as replayingWorkflow is
                        // already cleared when the return is announced.
                        if (after) after(true);
                        self->app.onTaskReturned(record);
                    };
                });
            });
    });
}

void Coordinator::offMain(std::function<std::function<void()>()> work) { jobs_->offMain(std::move(work)); }

std::size_t Coordinator::jobsInFlight() const { return jobs_->inFlight(); }

// MARK: - Admission

Coordinator::Admission Coordinator::acceptTask(const std::string& text, bool needsModel) {
    // Works in two halves. These lines take effect at once, when the request is accepted; the
    // returned function decides later whether it may run.
    workflows_->cancelPoint();
    replies_->stop();
    machine_->armInput(true);
    rules_->backstop();
    // Say the number is 4 here and a stop raises it to 5: at admission 5 differs from 4 and the
    // request is dropped. A request accepted after the stop remembers 5 and passes.
    const auto generation = stopGeneration_->get();
    std::weak_ptr<Coordinator> weak = weak_from_this();
    return [weak, text, needsModel, generation](std::function<void(bool)> done) {
        const auto self = weak.lock();
        if (!self || self->shutDown_) return done(false);
        if (self->stopGeneration_->get() != generation) {
            self->dropRequest(text);
            return done(false);
        }
        // No server is involved, so the answer is given at once.
        if (!needsModel) return done(true);
        // A server known to be off is said at once; the check below may still find it come up.
        const auto& known = self->server().monitor().state();
        if (known.asDown() || known.asFailed()) self->showNotice(self->server().notice(self->settings().baseURL));
        // The answer may come much later, so the callback takes the coordinator anew and compares
        // the generation a second time; a stop during the wait wins over a server that became
        // ready.
        self->server().monitor().readyForRequest([weak, text, generation, done = std::move(done)](bool ready) {
            const auto self = weak.lock();
            if (!self || self->shutDown_) return done(false);
            if (ready && self->stopGeneration_->get() == generation) return done(true);
            // Stays empty when a stop ended the request while the server was ready, so dropRequest
            // records no failed sending for it.
            std::optional<std::string> reason;
            if (!ready) {
                const std::string& baseURL = self->settings().baseURL;
                // The same notice may already be up from the check before the wait; it is not
                // shown twice.
                if (const auto notice = self->server().notice(baseURL); self->model_->notice() != notice)
                    self->showNotice(notice);
                reason = self->server().notSentReason(baseURL);
            }
            self->dropRequest(text, reason);
            done(false);
        });
    };
}

void Coordinator::dropRequest(const std::string& text, const std::optional<std::string>& reason) {
    auto& pending = events_->book().pendingOrigins;
    // Matched by text, first entry first: of two waiting requests with the same words, the earlier
    // one is removed and the other stays.
    const auto found =
        std::find_if(pending.begin(), pending.end(), [&](const auto& origin) { return origin.first == text; });
    // The source is copied before the entry is erased. If no entry is left, the request counts as
    // typed.
    const Source source = found != pending.end() ? found->second : Source::typed;
    if (found != pending.end()) pending.erase(found);
    if (reason) events_->notSent(text, source, *reason);
    confirmPolicies_->forget(text);
    // acceptTask armed the input for this request. It is disarmed only when nothing runs, because
    // a running task still depends on it.
    if (!running()) machine_->armInput(false);
}

// MARK: - Clinical review

Coordinator::Outcome Coordinator::startPhysicianReview(const std::string& text, Source source, bool fromCompanion) {
    // The review runs alone, so it starts only from typing on this machine, with no other task,
    // waiting request, card, recording, replay or sharing, and not in the guide setting. One
    // failed condition blocks it with the same sentence.
    const bool quiet = source == Source::typed && !fromCompanion && !workflows_->recording() && !gateSharing() &&
                       !model_->companionOpen() && !running() && events_->book().pendingOrigins.empty() &&
                       !model_->replayingWorkflow() && !engineAwaitingAnswer() && !model_->confirm() &&
                       !model_->question() && settings().autonomy != ToviUI::UIAutonomy::guide;
    if (!quiet) {
        const std::string sentence = ToviPlatform::AssistantName::named(
            "Type the physician review in @NAME@ on this Mac after ending other tasks, recording, sharing and "
            "Guide.");
        showNotice(sentence);
        return {Outcome::Blocked{sentence}};
    }
    // The reason travels in the outcome and no notice is put up here, whereas blockReason shows
    // its own.
    if (const auto& why = machine_->screenUnavailable()) return {Outcome::Blocked{*why}};
    if (auto reason = blockReason(source)) return {Outcome::Blocked{*reason}};
    // The engine's run is called directly instead of through requestRun, and the text is copied
    // because the run outlives this call.
    queueAlone(text, [text](EngineDriving& engine) { return engine.run(text, true); });
    return {Outcome::Submitted{}};
}

// Runs a task with replayingWorkflow set throughout, which is what makes a loss of the screen or
// the start of sharing stop it. The task needs no server check, so it is admitted unless a stop or
// shutdown comes first.
void Coordinator::queueAlone(const std::string& title, std::function<ToviAgent::TaskRecord(EngineDriving&)> run) {
    model_->dismissMessage();
    model_->notice.set(std::nullopt);
    model_->replayingWorkflow.set(true);
    events_->book().pendingOrigins.emplace_back(title, Source::typed);
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // The argument is ignored: the flag must be cleared whether the task ran or was refused, or
    // the application would go on looking busy.
    queue(acceptTask(title, false), std::move(run), [weak](bool) {
        if (const auto self = weak.lock()) self->model_->replayingWorkflow.set(false);
    });
}

// MARK: - Helpers

std::optional<std::string> Coordinator::blockReason(Source) {
    // The demo provider is let through without looking at the permissions.
    if (settings().provider == ToviUI::UIProvider::demo) return std::nullopt;
    const auto states =
        deps_.permissions ? deps_.permissions() : std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>{};
    std::vector<std::string> missing;
    if (!MachineSide::granted(states, ToviUI::UIPermissionKind::accessibility)) missing.emplace_back("Accessibility");
    // With just screen recording missing the sentence names "Screen Recording"; with both missing
    // it names "Accessibility and Screen Recording".
    if (MachineSide::granted(states, ToviUI::UIPermissionKind::screenRecording) && missing.empty()) return std::nullopt;
    if (!MachineSide::granted(states, ToviUI::UIPermissionKind::screenRecording))
        missing.emplace_back("Screen Recording");
    const std::string sentence = ToviPlatform::AssistantName::named(
        "@NAME@ needs " + Text::joined(missing, " and ") +
        " access to do that. Turn it on in System Settings \u203A Privacy & Security.");
    // Besides returning the sentence this shows it and opens the permissions pane, so call it only
    // when a request is really being refused.
    showNotice(sentence);
    app.onOpenSettingsPane("permissions");
    return sentence;
}

// A wake word of nothing but spaces trims to empty and gives way to the assistant's display name.
std::string Coordinator::wakeName() const {
    std::string name = Text::trimmed(settings().wakeWord);
    return name.empty() ? std::string(ToviPlatform::AssistantName::display) : name;
}

void Coordinator::perform(ControlIntent intent, Source) {
    // There is no default case, so a compiler with switch warnings on can point out an intent
    // added later and not handled here.
    switch (intent) {
        case ControlIntent::stop:
            stopEverything("stopped");
            return;
        case ControlIntent::quitTovi:
            // The stop comes before the quit call, so the engine has been told to end and the
            // cards are withdrawn by the time the application closes.
            stopEverything("quitting");
            app.onQuit();
            return;
        // Through the listen mode's own path: saved, the listener told, the tone played.
        case ControlIntent::pauseListening:
            voice_->listen().setListenMode(ToviUI::UIListenMode::off);
            return;
        case ControlIntent::resumeListening:
            voice_->listen().resumeListening();
            return;
        case ControlIntent::confirmYes:
            app.resolveConfirm(true, true);
            return;
        case ControlIntent::confirmNo:
            app.resolveConfirm(false, true);
            return;
        case ControlIntent::showWindow:
            app.onShowWindow();
            return;
        case ControlIntent::hideWindow:
            if (app.isMainWindowShowing()) {
                app.onHideWindow();
            } else {
                (void)model_->showMessage(
                    ToviPlatform::AssistantName::named(
                        "@NAME@'s window is already closed; say \u201Cquit @NAME@\u201D to quit."),
                    ToviUI::UIMessageKind::reply, false);
            }
            return;
        case ControlIntent::newConversation:
            newConversation();
            return;
        case ControlIntent::repeatLast:
            // With no last reply, or an empty one, the request to repeat does nothing.
            if (const auto& last = events_->book().lastReply; last && !last->empty())
                events_->showReply(*last, ToviUI::UIMessageKind::reply, true);
            return;
        case ControlIntent::dismissMessage:
            model_->dismissMessage();
            model_->dismissCard();
            return;
    }
}

void Coordinator::newConversation() {
    const auto engine = engineBox_->get();
    // Looked at before the stop, which clears the question and the cards and would make this test
    // fail.
    if (engineAwaitingAnswer() || model_->question() || model_->confirm()) events_->book().askedAt = now();
    stopEverything("stopped");
    events_->book().lastReply.reset();
    // Just replies and failures belong to the old conversation; a notice stays up.
    if (const auto& message = model_->message();
        message && (message->kind == ToviUI::UIMessageKind::reply || message->kind == ToviUI::UIMessageKind::failure))
        model_->dismissMessage();
    model_->dismissCard();
    // Reset after the stop, so the conversation is not cleared under a task nobody has told to
    // end.
    if (engine) engine->resetConversation();
    model_->tasks.set({});
    events_->reconcileRunning(false);
}

// MARK: - Stop control

bool Coordinator::stopEverything(const std::string& reason) {
    // The one stop used by the controls, the phone, a new conversation and shutdown. It works with
    // nothing running too, since a request may still be waiting for admission.
    replies_->stop();
    companion_->halted(reason);
    workflows_->cancelPoint();
    const auto engine = engineBox_->get();
    // Read before the engine is stopped, as the answer may differ afterwards. It is also the
    // return value, so true means the engine was running, not just the window.
    const bool wasRunning = engine && engine->isRunning();
    if (wasRunning) events_->line()->stopAsked(now());
    // Raised before the engine is told, so requests between acceptance and start are dropped
    // instead of beginning once the current task ends.
    stopGeneration_->modify([](std::int64_t& generation) { ++generation; });
    if (engine) engine->stop(reason);
    // Declines an open confirmation and withdraws a question, which releases an engine thread
    // waiting on either.
    cards_->endAll();
    model_->question.set(std::nullopt);
    events_->clearProgressMessage();
    voice_->releaseHold();
    model_->partial.set("");
    return wasRunning;
}

// MARK: - The screen and the person's input

void Coordinator::screenBecameUnavailable(const std::string& reason) {
    replies_->stop();
    workflows_->cancelPoint();
    // Set before anything is stopped, so a request arriving from here on finds the screen
    // unavailable in its snapshot.
    machine_->setScreenUnavailable(reason);
    if (model_->replayingWorkflow()) stopEverything(reason);
    // Tested after the replay's stop. Here just the engine is stopped, without raising the stop
    // generation, so requests awaiting admission are not dropped by this branch.
    if (running()) {
        if (const auto engine = engineBox_->get()) engine->stop(reason);
        events_->showReply(reason, ToviUI::UIMessageKind::notice, false);
    }
    rules_->endForAbsence(reason);
}

// Needs a live system, which make checks first. The hooks hold the coordinator weakly because the
// window list is not the coordinator's own and may call them after it is gone.
void Coordinator::installBarAside() {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    deps_.live->ownWindows()->setBarAside({
        .stepAside =
            [weak](double now) {
                if (const auto self = weak.lock()) self->model_->barStepAside(now);
            },
        .actionEnded =
            [weak](double now) {
                if (const auto self = weak.lock()) self->model_->barActionEnded(now);
            },
        // Gone, it counts as showing: the bar then stays where it is.
        .cardShowing =
            [weak] {
                const auto self = weak.lock();
                return !self || self->cards_->isOpen();
            },
    });
}

// MARK: - Typing

void Coordinator::typingBegan() {
    // While a question or card is open, typing is probably an answer, so no new task is prepared
    // for.
    if (model_->question() || model_->confirm()) return;
    // Limits preparation to once in 0.25 seconds: of keystrokes at 10.00, 10.10 and 10.30, the
    // first and third prepare the engine and the second is skipped.
    if (now() - lastTypingPrepareAt_ < 0.25) return;
    lastTypingPrepareAt_ = now();
    if (const auto engine = engineBox_->get()) engine->prepare(true);
}

}  // namespace ToviKit
