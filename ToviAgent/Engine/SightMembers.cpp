// The engine's side of sight: the resolver of sight words for a tool call,
// locating one ask, look pictures, the fresh looks sight takes and the
// re-check of things read from the picture before a step acts on them. The
// sight code works on a copy of the task's sight state, taken and given back
// under the task's lock.
#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Sight/SeenRecheck.h"
#include "ToviCore/Runtime/CancelToken.h"

namespace ToviAgent {

using ToviCore::Observation;

namespace {

// Copies instead of moving, so that liveLabelled() and others who take the lock still find the
// state while the sight code works without it. modelCalls is left out: it counts this run's calls
// alone.
SightMemory takeSight(TaskContext& task) {
    std::lock_guard<std::mutex> guard(task.lock);
    SightMemory m;
    m.labelled = task.labelled;
    m.labelSpec = task.labelSpec;
    m.grids = task.grids;
    m.board = task.board;
    m.stickyPictures = task.stickyPictures;
    m.picturesFromUnseen = task.picturesFromUnseen;
    m.pointingFailures = task.pointingFailures;
    m.sightUsage = task.sightUsage;
    m.sightAskMS = task.sightAskMS;
    m.sightLooks = task.sightLooks;
    m.gateLooks = task.gateLooks;
    m.sight = task.sight;
    m.gateLook = task.gateLook;
    m.thumb = task.lastThumb;
    return m;
}

// Writes the copy back whole, so a change made to these fields by others since takeSight() is
// lost. What sightLook() changes in between (unsettled, unseenAction, sightBookedMS) is not part
// of the copy and survives.
void keepSight(TaskContext& task, SightMemory m) {
    std::lock_guard<std::mutex> guard(task.lock);
    task.labelled = std::move(m.labelled);
    task.labelSpec = std::move(m.labelSpec);
    task.grids = std::move(m.grids);
    task.board = std::move(m.board);
    task.stickyPictures = m.stickyPictures;
    task.picturesFromUnseen = m.picturesFromUnseen;
    task.pointingFailures = m.pointingFailures;
    task.sightUsage = m.sightUsage;
    task.sightAskMS = m.sightAskMS;
    task.sightLooks = m.sightLooks;
    task.gateLooks = m.gateLooks;
    task.sight = std::move(m.sight);
    task.gateLook = std::move(m.gateLook);
    task.lastThumb = std::move(m.thumb);
    // Added, not assigned: with 7 calls on the task and 2 in this run, the total becomes 9.
    task.t.modelCalls += m.modelCalls;
}

bool endedOrCancelled(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

// A Look is a shared pointer that may be null, while the sight code's ports take a value of their
// own or none.
std::optional<Observation> copied(const Look& look) {
    if (!look) return std::nullopt;
    return *look;
}

}  // namespace

// An empty resolver means that this task gets no sight: it is not a model task, screenshots are
// off in the settings, or its session does not answer about pictures.
ActionFeed::Resolver AgentEngine::sightResolver(const std::shared_ptr<TaskContext>& task) {
    if (task->kind != "model") return {};
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!parts_.settings.observe.screenshot) return {};
    }
    auto session = task->session();
    if (!session || !session->answersAboutPictures()) return {};
    // The resolver keeps the task and the session alive but not the engine; if it is called after
    // the engine is gone, it answers with a stopped miss.
    std::weak_ptr<AgentEngine> weak = weak_from_this();
    return [weak, task, session](const Sight::Ask& ask) -> Locating::Answer {
        auto engine = weak.lock();
        if (!engine) return Sight::Miss{"stopped", Sight::Miss::Kind::stopped};
        return engine->locate(ask, task, session);
    };
}

// Gathers what the search needs under short holds of the two locks, one after the other, then runs
// it with neither held.
Locating::Answer AgentEngine::locate(const Sight::Ask& ask, const std::shared_ptr<TaskContext>& task,
                                     const std::shared_ptr<ToviCore::ModelSession>& session) {
    std::int64_t epoch = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        epoch = looks_.epochLocked();
    }
    const Look current = task->current();
    const Look shown = task->shown();
    bool unseen = false;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        unseen = task->unseenAction;
    }
    // The callbacks hold a bare `this`, so the port must not outlive this call; the resolver's own
    // pointer keeps the engine alive until it returns.
    const Locating::Task port{
        .cancel = task->token,
        .waitWhileHeld = [task] { task->waitWhileHeld(); },
        .isLive = [task] { return task->isLive(); },
        .observing = [this, task] { phase(Phase::observing, task); },
        .sightLook = [this, task] { return copied(sightLook(task, true, false)); },
        .current = copied(current),
        .shownMap = shown ? std::optional<ToviCore::ScreenMap>(shown->map) : std::nullopt,
        .unseenAction = unseen,
        .epoch = epoch,
        .clock = &parts_.clock,
        .session = session,
    };
    // The search may call sightLook() through the port, which takes task->lock itself. Holding
    // that lock across the search would deadlock, hence the copy.
    SightMemory memory = takeSight(*task);
    auto answer = Locating::locate(ask, memory, port);
    keepSight(*task, std::move(memory));
    return answer;
}

// Settles the last action if need be, waits out a hold, then observes. A null result means the
// task ended on the way, and callers must expect it.
Look AgentEngine::sightLook(const std::shared_ptr<TaskContext>& task, bool picture, bool readPicture) {
    std::optional<std::pair<ToviCore::Action, ToviCore::ActionResult>> unsettled;
    bool compact = false;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        unsettled = task->unsettled;
        compact = task->compact;
    }
    // The screen may still be moving after the last action, so settling comes before the picture.
    if (unsettled && parts_.settler) {
        phase(Phase::settling, task);
        const double t0 = parts_.clock.now();
        try {
            (void)parts_.settler->settle(unsettled->first, unsettled->second, task->token);
        } catch (const ToviCore::CancellationError&) {
            // A settle ended by the task's stop: the check below returns.
        }
        const double ms = (parts_.clock.now() - t0) * 1000;
        task->addSettle(ms);
        {
            std::lock_guard<std::mutex> guard(task->lock);
            // Settling and observing are both booked: 120 ms of settling and 80 ms of observing
            // add 200.
            task->sightBookedMS += ms;
        }
        if (endedOrCancelled(*task)) return nullptr;
    }
    // Waiting before the observation, not after it, lets the look show the screen as it is once
    // the hold is over.
    if (task->isHeld()) task->waitWhileHeld();
    if (endedOrCancelled(*task)) return nullptr;
    phase(Phase::observing, task);
    ToviCore::ObserveOptions options;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A copy, so the overrides below apply to this look and leave the engine's settings as
        // they are.
        options = parts_.settings.observe;
    }
    options.screenshot = picture;
    // Needs both the setting and a task that works with compact replies.
    options.seen = options.seen && compact;
    options.seenTags = false;
    // True for the re-check of things read from the picture, false for the looks that locate()
    // takes.
    options.seenWait = readPicture;
    const double t0 = parts_.clock.now();
    auto look = std::make_shared<const Observation>(parts_.perceiver->observe(options));
    const double ms = (parts_.clock.now() - t0) * 1000;
    task->addObserve(ms);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->sightBookedMS += ms;
    }
    if (endedOrCancelled(*task)) return nullptr;
    std::lock_guard<std::mutex> guard(task->lock);
    // Cleared only after a look that is handed back. On the early returns the action stays
    // unsettled, so a later look would settle it again.
    task->unsettled.reset();
    task->unseenAction = false;
    return look;
}

std::optional<Labelled> AgentEngine::liveLabelled(const std::shared_ptr<TaskContext>& task,
                                                  const Observation& observation) const {
    std::optional<Labelled> labelled;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        labelled = task->labelled;
    }
    // Judged on a copy outside the lock, against the observation given and the present time.
    return LookPictures::liveLabelled(labelled, observation, parts_.clock.now());
}

std::optional<LookResult> AgentEngine::showLook(const Sight::Look& look, const std::shared_ptr<TaskContext>& task,
                                                const Observation& observation) {
    std::int64_t epoch = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        epoch = looks_.epochLocked();
    }
    const LookPictures::Asking asking{.modelTask = task->kind == "model",
                                      .session = task->session(),
                                      .cancel = task->token,
                                      .clock = &parts_.clock,
                                      .epoch = epoch};
    // The same round trip as in locate(): copy out, work without the lock, write back.
    SightMemory memory = takeSight(*task);
    auto result = LookPictures::showLook(look, memory, observation, asking);
    keepSight(*task, std::move(memory));
    return result;
}

// No value means the step may go on; an Outcome takes the step's place and says whether it was
// stopped or refused.
std::optional<AgentEngine::Outcome> AgentEngine::recheckSeen(const ToviCore::Action& action,
                                                             const std::shared_ptr<TaskContext>& task,
                                                             Look& observation, std::int64_t index,
                                                             const std::string& summary) {
    // An action that names nothing read from the picture needs no look at all.
    if (SeenRecheck::namedIDs(action).empty()) return std::nullopt;
    SeenRecheck::Port port;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        port.earlierSeen = task->earlierSeen;
        port.unsettled = task->unsettled.has_value();
    }
    port.seenUnchanged = [this](const std::vector<ToviCore::Rect>& rects, const Observation& since) {
        return parts_.perceiver->seenUnchanged(rects, since);
    };
    port.freshLook = [this, task] { return copied(sightLook(task, true, true)); };
    auto verdict = SeenRecheck::check(action, observation.get(), port);
    using Kind = SeenRecheck::Verdict::Kind;
    if (verdict.kind == Kind::go) {
        // The caller's observation is replaced, so that the step acts on the look the check
        // approved and not on the older one.
        if (verdict.look) observation = std::make_shared<const Observation>(std::move(*verdict.look));
        return std::nullopt;
    }
    auto result = ToviCore::ActionResult::failure(verdict.kind == Kind::stopped ? "stopped" : verdict.sentence,
                                                  verdict.kind == Kind::stopped ? "none" : "engine");
    // A stopped task is not a refusal, so it leaves no step record, event or audit entry.
    if (verdict.kind == Kind::stopped) return Outcome{.result = std::move(result), .stopped = true};

    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->stickyPictures = true;
        task->picturesFromUnseen = false;
    }
    // The refusal is recorded as a failed step of 0 ms, since the action was not carried out.
    StepRecord step{.id = TaskContext::newID(),
                    .index = index,
                    .action = action.name(),
                    .summary = summary,
                    .ok = false,
                    .via = "engine",
                    .message = std::string(SeenRecheck::refusedMessage),
                    .ms = 0,
                    .gate = "denied",
                    .point = std::nullopt,
                    .detail = ActionCodec::clip(verdict.sentence, StepRecord::maxDetail),
                    .note = std::nullopt};
    task->append(step);
    emit(AgentEvent::stepFinished(step), task);
    std::shared_ptr<AuditLog> audit;
    {
        // The pointer is copied under the engine's lock and the record is written after letting it
        // go.
        std::lock_guard<std::mutex> guard(lock);
        audit = parts_.audit;
    }
    // The entry names the screen the refusal was judged on: the fresh look if the check took one,
    // else the caller's. Both may be missing, and then no app is given.
    const Observation* judged = verdict.look ? &*verdict.look : observation.get();
    if (audit) audit->record(task->id, judged ? judged->app : std::nullopt, action, step, judged);
    // The note carries the whole sentence, while the step's detail is clipped to maxDetail.
    return Outcome{.result = std::move(result), .note = verdict.sentence};
}

std::string AgentEngine::boardKey(const Observation& observation) { return LookPictures::boardKey(observation); }

std::string AgentEngine::noSuchLabel(const Sight::Ask& ask, const Labelled& labelled) {
    return LookPictures::noSuchLabel(ask, labelled);
}

}  // namespace ToviAgent
