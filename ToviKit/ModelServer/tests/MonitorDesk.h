/*
 * Drives a real ModelServerMonitor with no real server and, unless a test asks for threads, no
 * real waiting. MonitorDesk builds the monitor on fakes that share one clock and one main
 * executor. The monitor hands its jobs and timers to QueuedWork, and pump() or advance() runs them
 * together with the posts on the main executor until nothing is ready. A test scripts the answers
 * first, configures the desk, moves time, then reads the recorded changes, notices and calls. The
 * probe and the connector lock their records, because jobs sent to threads may call them.
 */
#pragma once
// The model server monitor on virtual time: its work runs on the test's
// thread when the test pumps it (jobs whose label is held wait), its
// timers fire when the ManualClock reaches them, and the probe, connector,
// network path and wakes are scripted.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviKit/ModelServer/TunnelEligibility.h"
#include "ToviPlatform/Desktop/Watchers.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviKit::MonitorTesting {

using ToviUI::UIModelServer;

// `settings` made the one configuration the shared server's tunnel may
// stand in for: the default self-hosted model on Runpod.
inline ToviSettings tunnelEligible(ToviSettings settings) {
    settings.provider = ToviUI::UIProvider::selfHosted;
    settings.serverHost = ToviUI::UIServerHost::runpod;
    settings.baseURL = std::string(TamarinTunnel::ownServerURL);
    settings.model = std::string(TamarinTunnel::ownServerModel);
    settings.decisionURL = std::string(TamarinTunnel::ownDecisionURL);
    // Eligible settings name no decision model, so one left over from the caller's settings is
    // removed.
    settings.decisionModel.clear();
    return settings;
}

// A manual main executor whose posts can be waited for (work on real threads).
class WaitableMain : public ToviPlatform::ManualMainExecutor {
public:
    void post(std::function<void()> job) override {
        // Queued before it is counted, so whoever sees the count rise finds the job already there
        // to run.
        ToviPlatform::ManualMainExecutor::post(std::move(job));
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++posts_;
        }
        // Notified after the lock is released, so the woken thread does not have to wait for it.
        posted_.notify_all();
    }
    // Counts every post ever made and does not fall when jobs run, so a value read earlier can be
    // handed to waitPast.
    [[nodiscard]] std::size_t posts() const {
        std::lock_guard<std::mutex> guard(lock_);
        return posts_;
    }
    // Whether more than `seen` posts came within `seconds`.
    bool waitPast(std::size_t seen, double seconds) {
        std::unique_lock<std::mutex> guard(lock_);
        // The condition is tested before sleeping, so a post that came before the wait is not
        // missed: with `seen` 3 and the count already at 4 it returns at once.
        return posted_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return posts_ > seen; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable posted_;
    std::size_t posts_ = 0;  // guarded by lock_
};

// The queue and the timers have no lock, so they belong to the test's thread. Jobs on threads of
// their own should report back through the main executor.
class QueuedWork : public MonitorWork {
public:
    QueuedWork(std::shared_ptr<ToviPlatform::ManualMainExecutor> main, std::shared_ptr<ToviCore::ManualClock> clock)
        : main_(std::move(main)), clock_(std::move(clock)) {}

    // For a desk that goes away without close(): the threads must end before the members they may
    // use are destroyed.
    ~QueuedWork() override { threads_.join(); }
    QueuedWork(const QueuedWork&) = delete;
    QueuedWork& operator=(const QueuedWork&) = delete;

    void start(std::string_view label, std::function<void()> job) override {
        // A job started after close() is dropped without a word, whereas after() still answers
        // with false.
        if (closed_) return;
        // Starts at once rather than at the next pump, and hold() has no effect on it.
        if (threaded_.count(std::string(label))) {
            threads_.start(std::move(job));
            return;
        }
        jobs_.push_back({std::string(label), std::move(job)});
    }
    // The job is posted once: with true when its time came, with false when it was cancelled or
    // the work closed. It goes through the main executor even then, so the caller is never
    // re-entered from inside this call.
    void after(double seconds, std::shared_ptr<ToviCore::CancelToken> cancel, std::function<void(bool)> job) override {
        if (closed_) {
            main_->post([job = std::move(job)] { job(false); });
            return;
        }
        // A negative delay counts as zero, so the timer is due at the next pump.
        timers_.push_back({clock_->now() + std::max(0.0, seconds), std::move(cancel), std::move(job)});
    }
    void close() override {
        // Set first, so that the jobs run below cannot queue more and the loop over them ends.
        // Held jobs are run here too.
        closed_ = true;
        for (auto& timer : timers_) main_->post([job = std::move(timer.job)] { job(false); });
        timers_.clear();
        // Jobs "running" end now: they were cancelled.
        while (!jobs_.empty()) runJob(0);
        // Waits without a limit, so blocking work on threads must already have been told to stop.
        threads_.join();
    }

    // Runs what is ready (main jobs, jobs not held, timers due or
    // cancelled) until nothing is.
    void pump() {
        // Each round runs the main jobs, then posts the timers that are ready, then runs at most
        // one queued job. What one step starts is picked up by the next round.
        for (;;) {
            bool ran = main_->runUntilIdle() > 0;
            for (std::size_t i = 0; i < timers_.size();) {
                auto& timer = timers_[i];
                const bool cancelled = timer.cancel && timer.cancel->isCancelled();
                // Cancellation wins over time: a timer that is both cancelled and due reports
                // false.
                if (cancelled || timer.due <= std::max(clock_->now(), reached_)) {
                    main_->post([job = std::move(timer.job), elapsed = !cancelled] { job(elapsed); });
                    // The next timer slides into this index, so the index stays put. The reference
                    // to the erased timer must not be used after this.
                    timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(i));
                    ran = true;
                } else {
                    ++i;
                }
            }
            for (std::size_t i = 0; i < jobs_.size(); ++i)
                if (!held_.count(jobs_[i].label)) {
                    // The job may start others and so change the queue, which is why the search
                    // starts again from the front afterwards. Jobs that are not held therefore run
                    // in the order they were started.
                    runJob(i);
                    ran = true;
                    break;
                }
            if (!ran) return;
        }
    }
    // Moves the clock to `seconds` from now, stopping at each timer on the way.
    void advance(double seconds) {
        // From 5000, with timers due at 5010 and 5030, advance(20) stops at 5010 and ends at 5020,
        // leaving the second one waiting. A timer of 5 seconds set during the stop at 5010 is due
        // at 5015 and fires on the way as well.
        const double end = clock_->now() + seconds;
        for (;;) {
            // Comes before the search, so that jobs already waiting can set their timers before
            // time moves past them.
            pump();
            std::optional<double> next;
            for (const auto& timer : timers_)
                if (timer.due <= end && (!next || timer.due < *next)) next = timer.due;
            if (!next) break;
            clock_->advance(*next - clock_->now());
            // now + (next - now) may fall a rounding short of next.
            reached_ = std::max(reached_, *next);
        }
        clock_->advance(end - clock_->now());
        // The same rounding can leave the clock just short of the end, and a later timer due
        // exactly then must still fire.
        reached_ = std::max(reached_, end);
        pump();
    }

    // Jobs with this label run on threads of their own (real blocking work);
    // close() joins them.
    void onThreads(const std::string& label) { threaded_.insert(label); }
    // A held job stays in the queue and stands for work still under way, until release() or
    // close() runs it.
    void hold(const std::string& label) { held_.insert(label); }
    // Pumps at once, so the released jobs have run by the time this returns, unless this is called
    // from within a pump's job that holds others back.
    void release(const std::string& label) {
        held_.erase(label);
        pump();
    }
    [[nodiscard]] std::size_t queued(const std::string& label) const {
        return static_cast<std::size_t>(
            std::count_if(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.label == label; }));
    }
    // Cancelled timers still count until a pump removes them.
    [[nodiscard]] std::size_t timers() const { return timers_.size(); }

private:
    struct Job {
        std::string label;
        std::function<void()> run;
    };
    // `due` is a time on the manual clock, not a delay. The token may be null for a timer that
    // cannot be cancelled.
    struct Timer {
        double due;
        std::shared_ptr<ToviCore::CancelToken> cancel;
        std::function<void(bool)> job;
    };
    // Taken out of the queue before it runs, because the job may call start() and change the queue
    // under it.
    void runJob(std::size_t index) {
        auto job = std::move(jobs_[index]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
        job.run();
    }

    std::shared_ptr<ToviPlatform::ManualMainExecutor> main_;
    std::shared_ptr<ToviCore::ManualClock> clock_;
    std::deque<Job> jobs_;
    std::vector<Timer> timers_;
    std::set<std::string> held_;
    std::set<std::string> threaded_;
    double reached_ = 0;  // the latest time advance() moved to
    bool closed_ = false;
    ToviPlatform::ThreadGroup threads_{"tovi.test.work"};
};

// Answers per address: the scripted results in turn, then the standing one.
class ScriptedProbe : public ServerProbing {
public:
    ServerProbeResult check(std::string_view url, double timeout,
                            const std::shared_ptr<ToviCore::CancelToken>& = {}) const override {
        std::lock_guard<std::mutex> guard(lock_);
        calls.push_back({std::string(url), timeout});
        // Creates an empty queue for an address not scripted before, which then falls through to
        // the standing answer.
        auto& queue = next[std::string(url)];
        if (!queue.empty()) {
            auto result = queue.front();
            queue.pop_front();
            return result;
        }
        auto standing = answers.find(std::string(url));
        // An address without any script is down, so a test names only the servers that are to
        // answer.
        return standing == answers.end() ? ServerProbeResult::down : standing->second;
    }
    // Recorded apart from check(), so these calls do not show up in callsTo().
    bool servesTamarin(double timeout, const std::shared_ptr<ToviCore::CancelToken>& = {}) const override {
        std::lock_guard<std::mutex> guard(lock_);
        tamarinTimeouts.push_back(timeout);
        return tamarin;
    }
    [[nodiscard]] std::size_t callsTo(const std::string& url) const {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.first == url; }));
    }

    // Mutable, along with the records, because the probing interface is const and each call still
    // has to lock and write.
    mutable std::mutex lock_;
    mutable std::map<std::string, ServerProbeResult> answers;
    mutable std::map<std::string, std::deque<ServerProbeResult>> next;
    mutable std::vector<std::pair<std::string, double>> calls;
    mutable std::vector<double> tamarinTimeouts;
    bool tamarin = false;
};

class ScriptedConnector : public ServerConnecting {
public:
    // The timeout is only recorded and never waited for.
    ServerConnectOutcome connect(const ToviPlatform::Files::Path& script, double timeout) override {
        std::lock_guard<std::mutex> guard(lock);
        scripts.push_back(script);
        timeouts.push_back(timeout);
        // Runs while the lock is held, so the hook must not call the connector or take its lock:
        // the mutex is not recursive and would deadlock.
        if (onConnect) onConnect();
        // The queued outcomes are used up in order, then the standing one answers every further
        // call.
        if (outcomes.empty()) return outcome;
        auto next = outcomes.front();
        outcomes.pop_front();
        return next;
    }
    void disconnect() override {
        std::lock_guard<std::mutex> guard(lock);
        ++disconnects;
    }
    std::mutex lock;
    std::function<void()> onConnect;
    ServerConnectOutcome outcome = ServerConnectOutcome::off();
    std::deque<ServerConnectOutcome> outcomes;
    std::vector<ToviPlatform::Files::Path> scripts;
    std::vector<double> timeouts;
    int disconnects = 0;
};

class TestNetworkPath : public ToviPlatform::NetworkPath {
public:
    ToviPlatform::NetworkPathState current() override {
        // With no state published yet, a default one is reported.
        return watchers.latest().value_or(ToviPlatform::NetworkPathState{});
    }
    std::shared_ptr<ToviPlatform::Watch> watch(
        ToviPlatform::RunLoop runLoop, std::function<void(const ToviPlatform::NetworkPathState&)> handler) override {
        return watchers.add(std::move(runLoop), std::move(handler));
    }
    void set(bool satisfied) {
        watchers.publish({.status = satisfied ? ToviPlatform::NetworkPathStatus::satisfied
                                              : ToviPlatform::NetworkPathStatus::unsatisfied});
    }
    ToviPlatform::Watchers<ToviPlatform::NetworkPathState> watchers;
};

class TestWakes : public ToviPlatform::WakeEvents {
public:
    std::shared_ptr<ToviPlatform::Watch> watch(ToviPlatform::RunLoop runLoop,
                                               std::function<void(const ToviPlatform::WakeEvent&)> handler) override {
        return watchers.add(std::move(runLoop), std::move(handler));
    }
    void wake() { watchers.deliver({.slept = 600}); }
    ToviPlatform::Watchers<ToviPlatform::WakeEvent> watchers;
};

inline constexpr const char* ownServer = "http://127.0.0.1:18000/v1";
inline constexpr const char* ownModels = "http://127.0.0.1:18000/v1/models";
inline constexpr const char* ownDecisionModels = "http://127.0.0.1:18001/v1/models";
// From a range reserved for documentation, so it stands for no real machine.
inline constexpr const char* otherServer = "http://192.0.2.7:8000/v1";
inline constexpr const char* otherModels = "http://192.0.2.7:8000/v1/models";

// The callbacks given to the monitor hold the desk's address, so a desk must stay where it was
// built.
struct MonitorDesk {
    struct Options {
        bool connector = false;
        bool script = true;
        bool eligible = false;
        std::shared_ptr<ServerStarting> starter;
    };

    // Delegates instead of using a default argument, because the defaults of a nested struct's
    // members cannot be used there until the enclosing class is complete.
    MonitorDesk() : MonitorDesk(Options{}) {}
    explicit MonitorDesk(Options options) {
        if (options.connector) connector = std::make_shared<ScriptedConnector>();
        hasScript = options.script;
        eligible = options.eligible;
        starter = options.starter;
        // The connector and the starter are handed over here, so they must be set before this
        // line, and replacing them later does not reach the monitor. The script, eligibility and
        // window visibility are read through callbacks, so a test may change those at any time.
        monitor = std::make_unique<ModelServerMonitor>(parts());
        monitor->onChange = [this](const UIModelServer& now, const UIModelServer& before) {
            // Both lists grow together, so the entries at the same index belong to one change.
            changes.push_back(now);
            befores.push_back(before);
        };
        monitor->onNotice = [this](const std::string& text) { notices.push_back(text); };
        monitor->onRecovered = [this] { ++recovered; };
    }

    ModelServerMonitor::Parts parts() {
        return {
            .main = main,
            .clock = clock,
            .work = work,
            .probe = probe,
            .starter = starter,
            .scriptURL = [this]() -> std::optional<ToviPlatform::Files::Path> {
                if (!hasScript) return std::nullopt;
                return script;
            },
            .windowVisible = [this] { return visible; },
            .connector = connector,
            .tunnelEligible = [this](const ToviSettings&) { return eligible; },
            .isToviDecisionServer = [](std::string_view address) { return address == "http://127.0.0.1:18001"; },
            .networkPath = network,
            .wakeEvents = wakes,
        };
    }

    static ToviSettings settings(std::string baseURL, std::string decisionURL = "") {
        ToviSettings s;
        s.provider = ToviUI::UIProvider::selfHosted;
        s.baseURL = std::move(baseURL);
        s.decisionURL = std::move(decisionURL);
        return s;
    }

    // Pumps straight away, so the work this sets off has run on return, apart from held jobs and
    // those on threads.
    void configure(const std::string& baseURL, bool force = true) {
        monitor->configure(settings(baseURL), force);
        work->pump();
    }
    void pump() { work->pump(); }
    void advance(double seconds) { work->advance(seconds); }
    // Pumps until `done` holds, waiting for posts from other threads; false
    // when `seconds` of real time pass first.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 20) {
        // Measured in real time, since the manual clock stands still while threads work.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Read before the pump: a post that arrives during or after it makes the wait below
            // return at once instead of being slept through.
            const std::size_t seen = main->posts();
            work->pump();
            if (done()) return true;
            const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
            // Asked one last time on timeout, as a thread may have fulfilled the condition without
            // posting.
            if (left <= 0 || !main->waitPast(seen, left)) return done();
        }
    }
    [[nodiscard]] const UIModelServer& state() const { return monitor->state(); }

    std::shared_ptr<WaitableMain> main = std::make_shared<WaitableMain>();
    std::shared_ptr<ToviCore::ManualClock> clock = std::make_shared<ToviCore::ManualClock>(5000);
    // Members are initialised in the order declared, so the executor and the clock must stay above
    // this line.
    std::shared_ptr<QueuedWork> work = std::make_shared<QueuedWork>(main, clock);
    std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>();
    std::shared_ptr<ScriptedConnector> connector;
    std::shared_ptr<ServerStarting> starter;
    std::shared_ptr<TestNetworkPath> network = std::make_shared<TestNetworkPath>();
    std::shared_ptr<TestWakes> wakes = std::make_shared<TestWakes>();
    bool hasScript = true;
    ToviPlatform::Files::Path script = "/opt/lanternfly/models.sh";
    bool eligible = false;
    bool visible = true;
    std::vector<UIModelServer> changes;
    std::vector<UIModelServer> befores;
    std::vector<std::string> notices;
    int recovered = 0;
    // Declared last, so it is destroyed first, while the fakes and lists its callbacks use still
    // exist.
    std::unique_ptr<ModelServerMonitor> monitor;
};

// The shared server behind the tunnel.
struct SharedDesk : MonitorDesk {
    // Only the connector is added. Eligibility stays false until a test sets it.
    SharedDesk() : MonitorDesk({.connector = true}) {}
    int connects() {
        // Counts attempts, whatever their outcome, under the connector's lock because connect()
        // may be running on a thread.
        std::lock_guard<std::mutex> guard(connector->lock);
        return static_cast<int>(connector->scripts.size());
    }
};

}  // namespace ToviKit::MonitorTesting
