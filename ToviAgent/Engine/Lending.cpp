// What the engine lends the routes and the work beside its turn loop. Each
// route runs on its task's route job, which shutdown() waits for, and the
// engine owns the routes: what they are lent may reach the engine directly,
// all but the events of a drafting turn, which a session may still send
// later. The work ahead of a request shares the engine's lock, and what it
// is lent as …Locked reads the engine's fields under it.
#include "ToviAgent/Engine/internal/Lending.h"

namespace ToviAgent {

namespace {
using TaskPtr = std::shared_ptr<TaskContext>;
}  // namespace

// The common set that the chart, list and direct routes build on. The closures keep a plain
// reference to the engine, so they must not outlive it.
RouteParts AgentEngine::Lending::route(AgentEngine& e) {
    return RouteParts{
        .clock = e.parts_.clock,
        .settings = [&e] { return e.settings(); },
        .awaitAhead = [&e](const TaskPtr& task) { e.ahead_.await(task); },
        .look = [&e](const TaskPtr& task, bool clinical,
                     const std::set<std::string>& readback) { return e.workflowLook(task, clinical, readback); },
        .execute =
            [&e](const ToviCore::Action& action, const TaskPtr& task, const WorkflowStep* replay, bool clinical,
                 const ClinicalPlanning::Form* chart) {
                // The null stands for the sight find, which these routes don't have.
                return e.execute(action, task, replay, nullptr, clinical, chart);
            },
        .settleAfter = [&e](const TaskPtr& task, const ToviCore::Action& action,
                            const ToviCore::ActionResult& result) { e.settleAfter(task, action, result); },
        .enqueue = [&e](const AgentEvent& event, const TaskPtr& task) { e.enqueue(event, task); },
        .phase = [&e](Phase phase, const TaskPtr& task) { e.phase(phase, task); },
        .end = [&e](const TaskPtr& task, TaskState state, const std::string& reply,
                    const std::optional<std::string>& error) { e.end(task, state, reply, error, false); },
    };
}

// Adds to the common set what a drafting turn needs: a session to claim and release, and a
// receiver for its events.
ChartRoutes::Parts AgentEngine::Lending::chart(AgentEngine& e) {
    return ChartRoutes::Parts{
        .route = route(e),
        .wall = e.parts_.wall,
        .settler = e.parts_.settler,
        .user = e.parts_.user,
        .canLook = e.parts_.perceiver != nullptr,
        .environment = e.parts_.environment,
        .storeFolder = e.parts_.storeFolder,
        .footing =
            [&e] {
                // Mode and backend are read under one lock, so they belong to the same moment even
                // if the settings are changed meanwhile.
                std::lock_guard<std::mutex> guard(e.lock);
                return ChartRoutes::Footing{.mode = e.parts_.settings.autonomyLabel, .backend = e.parts_.backend};
            },
        .claimTurn =
            [&e](const TaskPtr& task, std::shared_ptr<ToviCore::ModelSession> session) {
                return e.sessions_.claim(task, std::move(session)).has_value();
            },
        .releaseTurn = [&e](const TaskPtr& task) { e.sessions_.release(task); },
        .turnStarts = [&e](TaskContext& task) { e.modelTurnStarts(task); },
        // They hold the engine weakly and pass its gate.
        .turnEvents = [&e](const TaskPtr& task) -> std::function<void(const ToviCore::SessionEvent&)> {
            // The gate is captured as a shared pointer of its own, so an event that comes after
            // the engine is gone can still ask it. The task is held too and lives as long as the
            // session keeps this receiver.
            return [weak = e.weak_from_this(), gate = e.jobs_, task](const ToviCore::SessionEvent& event) {
                const auto pass = gate->enter();
                // A refused pass means the engine is closing, and the event is dropped.
                if (!pass) return;
                if (auto self = weak.lock()) self->sessionEvent(event, task);
            };
        },
    };
}

StepLists::Parts AgentEngine::Lending::lists(AgentEngine& e) {
    return StepLists::Parts{
        .route = route(e),
        .fromPreLook =
            [&e](const TaskPtr& task) {
                {
                    std::lock_guard<std::mutex> guard(e.lock);
                    // Dropped even when no pre-look can be used: the list acts by itself, so text
                    // about an earlier action must not reach a later model task.
                    e.ahead_.forgetNoteLocked();
                    const auto& prepared = e.looks_.preparedLocked();
                    // The age must be below the limit: with 2000 ms, a look 1.9 seconds old
                    // becomes the task's current one and one of 2.0 doesn't.
                    if (prepared && e.parts_.clock.now() - prepared->at < e.parts_.settings.prepareMaxAgeMS / 1000) {
                        // The task's lock inside the engine's, in the same order as
                        // beginFastSeal().
                        std::lock_guard<std::mutex> taskGuard(task->lock);
                        task->setCurrentLocked(prepared->obs);
                    }
                }
                // Stands outside the block above because appMatches() takes the engine's lock
                // itself, and taking it twice on one thread would block. It tests whatever look
                // the task now has, so one that was set earlier is cleared as well when another
                // app is in front.
                if (const Look current = task->current(); current && !e.appMatches(*current)) task->setCurrent(nullptr);
            },
        .handOver = [&e](const TaskPtr& task, const ToviCore::Action& failed, const ToviCore::ActionResult& result,
                         const StepLists::Done& done) { e.reflexToModel(task, failed, result, done); },
    };
}

DirectRoutes::Parts AgentEngine::Lending::direct(AgentEngine& e) {
    return DirectRoutes::Parts{
        .route = route(e),
        .firstLook = [&e](const TaskPtr& task) -> std::optional<DirectRoutes::Looked> {
            auto first = e.routeLook(task);
            // Empty is passed on as it is: the task is over and the route has only to return.
            if (!first) return std::nullopt;
            return DirectRoutes::Looked{.look = std::move(first->look), .pictureReady = first->pictureReady};
        },
        .freshLook =
            [&e](const TaskPtr& task) {
                // Unlike firstLook, this gives a look even for a task that is over, so the route
                // must check that itself.
                FirstLook fresh = e.freshLook(task);
                return DirectRoutes::Looked{.look = std::move(fresh.look), .pictureReady = fresh.pictureReady};
            },
        .handOver = [&e](const TaskPtr& task, const Look& look,
                         bool pictureReady) { e.handOver(task, look, pictureReady); },
        .beginFastSeal = [&e](const TaskPtr& task) { e.beginFastSeal(task); },
        .saidMore = [&e](const TaskPtr& task) { return e.saidMore(task); },
        .wordsArrive = [&e](const TaskPtr& task) { return e.wordsArrive(task); },
    };
}

// Lends the engine's own lock by reference. The closures named …Locked don't take it, since their
// caller already holds it and a second lock would block.
AheadStep::Parts AgentEngine::Lending::ahead(AgentEngine& e) {
    return AheadStep::Parts{
        .lock = e.lock,
        .clock = e.parts_.clock,
        .sleeper = e.parts_.sleeper,
        .actuator = e.parts_.actuator,
        .settler = e.parts_.settler,
        .jobs = e.jobs_,
        .spawn = [&e](std::function<void()> job) { return e.spawnJob(std::move(job)); },
        .markAction = [&e] { e.markAction(); },
        .freeLocked =
            [&e](std::optional<std::int64_t> stopsSeen) {
                // Without stopsSeen only a running task stands in the way. With it the counts must
                // be equal: 4 seen against 5 now means that a stop came in between, and the action
                // is refused.
                return !e.current_ && (!stopsSeen || *stopsSeen == e.stops_);
            },
        .gateLocked = [&e] { return e.parts_.gate; },
        .auditLocked = [&e] { return e.parts_.audit; },
        .conversationLocked = [&e] { return e.conversationGen_; },
    };
}

// What the session book shares with the engine, with the lock and the closing flag among it.
SessionBook::Parts AgentEngine::Lending::sessions(AgentEngine& e) {
    return SessionBook::Parts{
        .lock = e.lock,
        .sleeper = e.parts_.sleeper,
        .wall = e.parts_.wall,
        .memory = e.parts_.memory,
        .closing = e.closing_,
        .spawn = [&e](std::function<void()> job,
                      std::function<void()> refused) { return e.spawnJob(std::move(job), std::move(refused)); },
        .settingsLocked = [&e]() -> const EngineSettings& { return e.parts_.settings; },
        .backendLocked = [&e] { return e.parts_.backend; },
        .sealFailedLocked =
            [&e](const TaskPtr& task, const std::exception_ptr& error) {
                // An empty error pointer means that no error was thrown and the session was merely
                // busy, which has fixed words.
                const ErrorWords words =
                    error ? errorWords(error) : ErrorWords{.reply = SessionBook::busyReply, .error = "session busy"};
                // The sealing form that expects the lock, as the book calls this with it held;
                // end() is not used here.
                e.sealLocked(task, TaskState::failed, words.reply, words.error, false);
            },
        .readingComes = [&e] { e.parts_.perceiver->prepareReading(); },
    };
}

}  // namespace ToviAgent
