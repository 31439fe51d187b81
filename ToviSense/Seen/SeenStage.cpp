/*
 * Decides whether the remembered reading still fits a new look and, if not, produces a fresh one
 * in the background. A request is judged against the memory; a match returns a job that is already
 * finished, otherwise the job goes, after an optional native capture, through the scheduler to the
 * reader. The result is stored as the new memory before the job is finished, so a woken waiter
 * finds both. Stage state sits behind one lock and is co-owned by the tasks, while a gate lets the
 * destructor wait for tasks still inside. Generation numbers in the scheduler keep a reading that
 * overran its ceiling from ending its successor's turn.
 */
#include "ToviSense/Seen/SeenStage.h"

#include <cerrno>
#include <cmath>
#include <csignal>

#include "ToviPlatform/System/Threads.h"
#include "ToviSense/Seen/SeenReader.h"

namespace ToviSense {

using ToviCore::Rect;
using ToviPlatform::Picture;

namespace {

using ToviCore::systemTime;

// Signal 0 delivers nothing and only checks the target. Zero and negative pids address process
// groups, so they are answered without a call. Only ESRCH counts as gone: EPERM, for instance,
// means that the process exists but may not be signalled.
bool nullSignalSaysGone(std::int32_t pid) {
    if (pid <= 0) return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::optional<SeenReuse::Why> SeenReuse::whyFromRaw(std::int64_t raw) {
    // The bounds mirror the enum's values and must move with them: 5 gives regionChanged, while -1
    // and 6 give nothing.
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<Why>(raw);
}
std::optional<SeenReuse::NativeWhy> SeenReuse::nativeWhyFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<NativeWhy>(raw);
}

// --- SeenJob -------------------------------------------------------------------

void SeenJob::finish(std::optional<SeenRun> run) {
    // Notified under the lock: whoever finishes it next (its stage as it
    // ends) waits until the sleeper is no longer touched.
    std::lock_guard guard(lock_);
    // The ceiling watcher, the destructor and the reading itself may all try to finish one job, so
    // a late result must not replace what waiters were already given.
    if (finished_) return;
    finished_ = true;
    run_ = std::move(run);
    sleeper_.notify();
}

std::optional<SeenRun> SeenJob::wait(double seconds) {
    // The deadline is fixed once, so early wake-ups do not extend the wait. An empty answer can
    // mean that time ran out or that the job finished with nothing; finished() tells them apart.
    const double deadline = clock_.now() + std::max(seconds, 0.0);
    (void)sleeper_.waitFor([this] { return finished(); }, deadline);
    return run();
}

bool SeenJob::finished() const {
    std::lock_guard guard(lock_);
    return finished_;
}
bool SeenJob::cancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}
// Sets a flag and wakes nobody: waiters stay blocked until finish() is called, and running work
// notices only where it checks cancelled().
void SeenJob::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}
std::optional<SeenRun> SeenJob::run() const {
    std::lock_guard guard(lock_);
    return run_;
}

// --- SeenScheduler -------------------------------------------------------------

SeenScheduler::SeenScheduler(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper, double ceilingSeconds)
    : clock_(clock),
      sleeper_(sleeper),
      ceiling_(ceilingSeconds),
      pool_(std::make_unique<ToviPlatform::ThreadPool>(4, "tovi.sense.seen.run")) {}

SeenScheduler::~SeenScheduler() {
    {
        std::lock_guard guard(lock_);
        // A waiting job will get no turn any more, so its waiters are released here.
        if (pending_) pending_->first->finish(std::nullopt);
        pending_.reset();
    }
    // Done outside the lock, because a task that is just ending calls next(), which takes the same
    // lock.
    pool_.reset();
}

SeenScheduler& SeenScheduler::shared() {
    // Never deleted, so no destructor runs at process exit while stages or pool tasks may still
    // refer to it.
    static SeenScheduler* runner = new SeenScheduler(systemTime().clock, systemTime().sleeper);
    return *runner;
}

// Starts the work at once when idle, otherwise puts it in the single waiting place. With A running
// and B waiting, submitting C finishes B with nothing and leaves C to follow A.
void SeenScheduler::submit(const std::shared_ptr<SeenJob>& job, std::function<void()> work) {
    if (job->cancelled()) {
        job->finish(std::nullopt);
        return;
    }
    std::shared_ptr<SeenJob> displaced;
    std::optional<std::uint64_t> generation;
    {
        std::lock_guard guard(lock_);
        if (!busy_) {
            busy_ = true;
            generation = ++running_;
        } else {
            if (pending_) displaced = pending_->first;
            pending_.emplace(job, std::move(work));
        }
    }
    if (displaced) displaced->finish(std::nullopt);
    // `work` is still intact here: it was moved into pending_ only in the branch that leaves
    // generation empty.
    if (generation) runJob(job, std::move(work), *generation);
}

void SeenScheduler::runJob(std::shared_ptr<SeenJob> job, std::function<void()> work, std::uint64_t generation) {
    // Whoever saw the job finished may end the scheduler: from here on,
    // nothing of it is touched once the job may finish.
    if (job->cancelled()) {
        // Hands the turn on first. next() may call runJob() again for the waiting job, which is
        // why neither holds the lock across the call.
        next(generation);
        job->finish(std::nullopt);
        return;
    }
    pool_->post([this, job, generation] {
        // The ceiling counts from the moment this watcher gets a worker. The watcher and the work
        // each occupy one worker of the pool.
        if (sleeper_.waitFor([&] { return job->finished(); }, clock_.now() + ceiling_)) return;
        if (job->finished()) return;
        // Cancelled before it is finished, so a reader that returns later sees the flag and does
        // not store its outdated result. The work itself is not interrupted and keeps its worker
        // until it returns.
        job->cancel();
        job->finish(std::nullopt);
        next(generation);
    });
    pool_->post([this, job, work = std::move(work), generation] {
        work();
        next(generation);
    });
}

// Ends the turn of `generation` and starts the waiting job, if there is one.
void SeenScheduler::next(std::uint64_t generation) {
    std::pair<std::shared_ptr<SeenJob>, std::function<void()>> taken;
    std::uint64_t now = 0;
    {
        std::lock_guard guard(lock_);
        // Both the watcher and the overrun work call this for the same turn. If the watcher ended
        // turn 3 and turn 4 began, the late next(3) finds 4 running and changes nothing; without
        // the check it would start another job beside turn 4.
        if (!busy_ || generation != running_) return;
        if (!pending_) {
            busy_ = false;
            return;
        }
        taken = std::move(*pending_);
        pending_.reset();
        now = ++running_;
    }
    runJob(std::move(taken.first), std::move(taken.second), now);
}

// --- SeenPace --------------------------------------------------------------------

void SeenPace::noteOnTime(std::optional<std::int32_t> pid) {
    if (!pid) return;
    // Creates the entry when the app has none. An existing cooling period is left to run out.
    auto& app = apps[*pid];
    app.lateInARow = 0;
    app.noWaitLooks = 0;
}

// --- SeenStage -------------------------------------------------------------------

struct SeenStage::State {
    // Guards the memory, ids, pace, inFlight and started. The options, reader and the pointers
    // below are set in the constructor and read without it.
    std::mutex lock;
    std::optional<Memory> memory;
    SeenIDs ids;
    std::optional<std::int32_t> idsPID;
    SeenPace pace;
    // Holds one entry per app: a newer reading replaces the older one, which may still be running.
    std::map<std::int32_t, InFlight> inFlight;
    SeenOptions options;
    Reader reader;
    ProcessGone processGone;
    const ToviCore::Clock* clock = nullptr;
    ToviCore::Sleeper* sleeper = nullptr;
    SeenScheduler* scheduler = nullptr;
    // The jobs started and not yet seen finished; ended with the stage.
    std::vector<std::weak_ptr<SeenJob>> started;
    // Every job of the stage runs inside: the stage waits for them before
    // the clock, sleeper and reader it was lent may go.
    std::shared_ptr<ToviPlatform::JobGate> gate = ToviPlatform::JobGate::make();
    // Cancelled as the stage ends: wakes a job waiting for a capture.
    std::shared_ptr<ToviCore::CancelToken> ending = ToviCore::CancelToken::make();
};

SeenStage::SeenStage(Setup setup) : state_(std::make_shared<State>()) {
    auto& s = *state_;
    s.options = std::move(setup.options);
    s.clock = setup.clock != nullptr ? setup.clock : &systemTime().clock;
    s.sleeper = setup.sleeper != nullptr ? setup.sleeper : &systemTime().sleeper;
    s.scheduler = setup.scheduler != nullptr ? setup.scheduler : &SeenScheduler::shared();
    s.reader = setup.reader ? std::move(setup.reader)
                            : Reader([](const Rect& region, const Picture& picture, const SeenOptions& options) {
                                  return SeenReader::read(region, picture, {}, options);
                              });
    s.processGone = setup.processGone ? std::move(setup.processGone) : ProcessGone(nullSignalSaysGone);
}

// The order matters: collect the jobs, cancel the token, release the waiters, then wait at the
// gate.
SeenStage::~SeenStage() {
    auto& s = *state_;
    std::vector<std::shared_ptr<SeenJob>> jobs;
    {
        std::lock_guard guard(s.lock);
        for (const auto& started : s.started)
            if (auto job = started.lock()) jobs.push_back(std::move(job));
        s.started.clear();
    }
    // Ended first, so that no job starts work once any job is seen finished.
    s.ending->cancel("the stage ended");
    // Its waiters wake now; a job still running finds it finished and reports nothing.
    for (const auto& job : jobs) {
        // The flag comes first, so that a reading still in progress does not store a memory after
        // its job was finished here.
        job->cancel();
        job->finish(std::nullopt);
    }
    // Called without the state lock, since a reading inside the gate may need that lock to store
    // its result before it can leave.
    s.gate->close();
}

// Takes the lock itself, so it must not be called with lock() held, unlike inFlightReading() and
// pruneLocked().
bool SeenStage::wantsEarly(std::optional<std::int32_t> pid, double now) {
    std::lock_guard guard(state_->lock);
    auto& s = *state_;
    if (pid) {
        auto pace = s.pace.apps.find(*pid);
        if (pace != s.pace.apps.end() && pace->second.coolUntil > now) return false;
        auto flight = s.inFlight.find(*pid);
        if (flight != s.inFlight.end() && !flight->second.job->finished()) return false;
    }
    if (!s.memory) return false;
    // Two absent pids count as equal. With a reading asked for at 100, a look at 119 qualifies and
    // one at 120 no longer does.
    return s.memory->wanted && s.memory->pid == pid && now - s.memory->at < 20;
}

SeenStage::InFlightAnswer SeenStage::inFlightReading(std::optional<std::int32_t> pid, std::optional<double> frameTime) {
    if (!pid) return {};
    auto it = state_->inFlight.find(*pid);
    if (it == state_->inFlight.end() || it->second.job->finished() || it->second.job->cancelled()) return {};
    // Only a reading of the very same frame can be shared. If either frame time is absent the
    // frames cannot be matched, and the reading is reported as another one.
    if (frameTime && it->second.frameTime && *frameTime == *it->second.frameTime) return {it->second.job, {}};
    return {nullptr, it->second};
}

void SeenStage::pruneLocked(double now) {
    auto& s = *state_;
    std::erase_if(s.inFlight, [&](const auto& entry) {
        // processGone runs under the state lock, so a supplied function must not take that lock.
        return entry.second.job->finished() || entry.second.job->cancelled() || s.processGone(entry.first);
    });
    std::erase_if(s.pace.apps, [&](const auto& entry) {
        const auto& app = entry.second;
        // A running cooling period keeps an idle entry. At 1000 with lastUsed 650, the entry goes
        // if coolUntil is 0 but stays if it is 1010; dropping it would end the cooling early.
        return s.processGone(entry.first) || (now - app.lastUsed > 300 && !(app.coolUntil > now));
    });
}

std::mutex& SeenStage::lock() { return state_->lock; }
SeenIDs& SeenStage::idsLocked() { return state_->ids; }
std::optional<std::int32_t>& SeenStage::idsPIDLocked() { return state_->idsPID; }
const SeenOptions& SeenStage::options() const { return state_->options; }

namespace {

// The capture's picture, or timedOut when the limit passed (or the stage
// ended) first. The capture runs as a job of the stage, so the stage waits
// for one it gave up on.
SeenStage::Captured captureWithin(const std::shared_ptr<SeenStage::State>& state, double limit,
                                  const SeenStage::NativeCapture& capture) {
    struct Box {
        std::mutex lock;
        bool done = false;
        std::optional<Picture> picture;
    };
    // Shared with the task because the caller may give up and return while the capture is still
    // writing its answer.
    auto box = std::make_shared<Box>();
    ToviPlatform::ThreadPool::shared().post([box, capture, state] {
        const auto pass = state->gate->enter();
        // `done` stays false here. The waiter is still released, because the stage cancels
        // `ending` before it closes the gate.
        if (!pass) return;
        std::optional<Picture> picture;
        try {
            picture = capture();
        } catch (const std::exception&) {
            picture.reset();  // a capture that throws gave no picture
        }
        std::lock_guard guard(box->lock);
        box->picture = std::move(picture);
        box->done = true;
        state->sleeper->notify();
    });
    // The limit also covers the time the capture spends queued in the pool, not just its running
    // time.
    const bool arrived = state->sleeper->waitFor(
        [&] {
            std::lock_guard guard(box->lock);
            return box->done;
        },
        state->clock->now() + std::max(limit, 0.0), state->ending.get());
    std::lock_guard guard(box->lock);
    // A capture that completed between the end of the wait and this lock is still accepted. One
    // that completed without a picture is a failure, not a timeout.
    if (!arrived && !box->done) return {.timedOut = true, .picture = {}};
    return {.timedOut = false, .picture = std::move(box->picture)};
}

struct Judged {
    std::optional<SeenReuse::Why> why;  // none: reuse
    // Stays -1 when no blocks were compared, which keeps "not counted" apart from a counted 0.
    std::int64_t changed = -1;
};

// The cheap checks of app, frame time, size and region come before the block comparison, and the
// first mismatch gives the reason.
Judged judge(const std::optional<SeenStage::Memory>& memory, const SeenStage::StartRequest& r,
             const std::optional<PatchMeans>& means) {
    using W = SeenReuse::Why;
    if (!memory || !memory->wanted) return {W::nothingRemembered};
    if (memory->pid != r.pid) return {W::nothingRemembered};
    if (!memory->frameTime || !r.frameTime) return {W::noSampleTime};
    if (memory->imageWidth != r.picture.width() || memory->imageHeight != r.picture.height())
        return {W::pictureSizeDiffers};
    // Shifts below one pixel are tolerated on each value separately: x going from 100 to 100.9
    // still matches, 101 does not.
    if (std::fabs(r.region.x - memory->region.x) >= 1 || std::fabs(r.region.y - memory->region.y) >= 1 ||
        std::fabs(r.region.w - memory->region.w) >= 1 || std::fabs(r.region.h - memory->region.h) >= 1)
        return {W::regionMoved};
    // Equal frame times mean the same frame, so the reading holds even when no means are
    // available.
    if (*memory->frameTime == *r.frameTime) return {std::nullopt, -1};
    if (!means || !memory->means) return {W::noSampleTime};
    auto changed = means->changedBlocks(*memory->means);
    // Means that cannot be compared count as unknown, never as unchanged, so a new reading
    // follows.
    if (!changed) return {W::noSampleTime};
    if (*changed == 0) return {std::nullopt, 0};
    return {W::regionChanged, *changed};
}

std::optional<Picture> cut(const Picture& picture, const Rect& region) {
    auto c = PatchMeans::clip(region, picture.width(), picture.height());
    if (!c) return std::nullopt;
    // The clip gives corners and the crop wants a size: x0 = 10 and x1 = 50 make a width of 40.
    return picture.cropped({c->x0, c->y0, c->x1 - c->x0, c->y1 - c->y0});
}

}  // namespace

// Does not wait for the capture or the reading. The tasks hold the state and not the stage object,
// so they stay valid while the stage is being destroyed.
std::shared_ptr<SeenJob> SeenStage::start(StartRequest request) {
    auto state = state_;
    auto job = std::make_shared<SeenJob>(*state->clock, *state->sleeper);
    std::optional<PatchMeans> means = request.means;
    // Without a frame time judge() rejects reuse before it looks at the means, so measuring would
    // gain nothing there.
    if (!means && request.frameTime) means = PatchMeans::measure(request.picture, request.region);
    std::optional<Memory> memory;
    {
        std::lock_guard guard(state->lock);
        memory = state->memory;
    }
    const auto judged = judge(memory, request, means);
    // No reason implies that judge() found a memory, so reading it below is valid. The memory is
    // not renewed on reuse: its age keeps counting from the look that was really read.
    if (!judged.why) {
        SeenResult result{.items = memory->items};
        result.truncated = memory->truncated;
        result.changedCells = 0;
        job->finish(SeenRun{.result = std::move(result), .reuse = 1, .region = request.region});
        return job;
    }
    {
        std::lock_guard guard(state->lock);
        // Finished and vanished jobs are cleared at each new reading, so the list does not grow
        // with the life of the stage.
        std::erase_if(state->started, [](const std::weak_ptr<SeenJob>& started) {
            auto held = started.lock();
            return !held || held->finished();
        });
        // Registered before anything is submitted, so that the destructor can find the job and
        // release its waiters.
        state->started.push_back(job);
        if (request.pid) state->inFlight[*request.pid] = {job, request.frameTime, means};
    }
    const auto reuseWhy = static_cast<std::int64_t>(*judged.why);
    const auto changed = judged.changed;

    struct Work {
        std::shared_ptr<State> state;
        std::shared_ptr<SeenJob> job;
        StartRequest request;
        std::optional<PatchMeans> means;
        std::int64_t reuseWhy;
        std::int64_t changed;
    };
    auto shared = std::make_shared<Work>(Work{state, job, std::move(request), std::move(means), reuseWhy, changed});
    auto submit = [shared](std::optional<Picture> native, SeenReuse::NativeWhy nativeWhy, double captureMS) {
        auto& w = *shared;
        w.state->scheduler->submit(w.job, [shared, native = std::move(native), nativeWhy, captureMS] {
            auto& w = *shared;
            // Held until the reading returns, which makes the destructor wait for the reader and
            // the clock it uses.
            const auto pass = w.state->gate->enter();
            if (!pass) return;  // the stage ended and finished the job
            if (w.job->cancelled() || w.state->ending->isCancelled()) {
                w.job->finish(std::nullopt);
                return;
            }
            const auto started = std::chrono::steady_clock::now();
            std::optional<Picture> picture = native;
            // Without a usable native picture, the region is cut from the screenshot the request
            // brought.
            if (!picture) picture = cut(w.request.picture, w.request.region);
            if (!picture) {
                w.job->finish(std::nullopt);
                return;
            }
            auto result = w.state->reader(w.request.region, *picture, w.request.options);
            // Covers cutting and reading, in real time rather than on the stage's clock. Time
            // spent waiting for the scheduler is not included.
            result.totalMS =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            result.captureMS = captureMS;
            result.nativeUsed = native.has_value();
            result.nativeWhy = static_cast<std::int64_t>(nativeWhy);
            result.reuseWhy = w.reuseWhy;
            result.changedCells = w.changed;
            // A job cancelled midway leaves no memory, though its result still reaches the waiters
            // below if nobody finished the job before.
            if (!w.job->cancelled()) {
                Memory memory{.pid = w.request.pid,
                              .wanted = true,
                              .at = w.request.now,
                              .frameTime = w.request.frameTime,
                              .region = w.request.region,
                              .imageWidth = w.request.picture.width(),
                              .imageHeight = w.request.picture.height(),
                              .items = result.items,
                              .truncated = result.truncated,
                              .means = w.means};
                std::lock_guard guard(w.state->lock);
                // Readings can end out of order: one asked for at 10 does not replace a memory
                // from 12. On a tie the later finisher wins.
                if (!w.state->memory || !(memory.at < w.state->memory->at)) w.state->memory = std::move(memory);
                // Both parts share the limit of 300 ms: 120 for the capture and 150 for the
                // reading clear the late count, 120 and 200 do not.
                if (result.captureMS + result.totalMS <= waitSeconds * 1000) w.state->pace.noteOnTime(w.request.pid);
            }
            w.job->finish(SeenRun{.result = std::move(result), .reuse = 0, .region = w.request.region});
        });
    };
    if (!shared->request.native) {
        submit(std::nullopt, SeenReuse::NativeWhy::notAsked, 0);
        return job;
    }
    // Runs in the pool because the capture below may block for up to nativeLimitSeconds.
    ToviPlatform::ThreadPool::shared().post([shared, submit] {
        auto& w = *shared;
        const auto pass = w.state->gate->enter();
        if (!pass) return;  // the stage ended and finished the job
        const double begun = w.state->clock->now();
        if (w.job->cancelled() || w.state->ending->isCancelled()) {
            // Submitted even now, so that the job still gets finished: the scheduler or the work's
            // own check ends it with nothing.
            submit(std::nullopt, SeenReuse::NativeWhy::failed, 0);
            return;
        }
        auto captured = captureWithin(w.state, nativeLimitSeconds, w.request.native);
        std::optional<Picture> picture;
        auto why = SeenReuse::NativeWhy::read;
        if (captured.timedOut) {
            why = SeenReuse::NativeWhy::timedOut;
        } else if (!captured.picture) {
            why = SeenReuse::NativeWhy::failed;
        } else if (!w.request.meansNow) {
            picture = std::move(captured.picture);
        } else {
            // The capture is taken after the screenshot, so its content may have moved on. It is
            // used only if the comparison succeeds with 0 changed blocks; 3 changed blocks, or
            // means that are absent, fall back to the screenshot.
            std::optional<PatchMeans> nativeMeans = w.request.meansNow(*captured.picture, w.request.region);
            std::optional<std::int64_t> count;
            if (w.means && nativeMeans) count = w.means->changedBlocks(*nativeMeans);
            if (count && *count == 0)
                picture = std::move(captured.picture);
            else
                why = SeenReuse::NativeWhy::changedSince;
        }
        // Includes the comparison of means as well as the capture; 0.12 on the clock becomes 120.
        submit(std::move(picture), why, (w.state->clock->now() - begun) * 1000);
    });
    return job;
}

}  // namespace ToviSense
