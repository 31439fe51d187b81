// The server-hours driver on virtual time: a scripted server stands in for
// the monitor and its start, the driver's timers fire as the ManualClock
// reaches them, and the windows come from the real calendar arithmetic.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/tests/MonitorDesk.h"
#include "ToviKit/ServerHoursDriver/ServerHoursDriver.h"
#include "ToviKit/ServerHours/tests/LocalTime.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

namespace Dates = ToviPlatform::Dates;
using ToviPlatform::Date;
using ToviPlatform::TimeZone;
using ToviUI::UIModelServer;
using ToviUI::UIServerHost;
using ToviUI::UIServerHoursState;

using ServerHoursTesting::local;

// The monitor as the driver sees it, scripted by the test.
class ScriptedServer : public ServerHoursTarget {
public:
    // False stands for a server that is not the app's own; the driver then reports off and starts
    // nothing.
    bool startable = true;
    // Down from the outset, so a decision inside a window leads to a start unless a test puts
    // another state here first.
    UIModelServer now = UIModelServer::down(true);
    bool starting = false;
    bool holding = false;
    UIServerHost configured = UIServerHost::runpod;
    // Empty until a start has really begun, as the interface asks; a refused start leaves it
    // alone.
    std::optional<UIServerHost> lastHost;
    // A check begins and waits for finishCheck(); else none begins.
    bool checksBegin = false;
    // A start begins (sets the starting flag).
    bool startsBegin = true;
    // Counts requests, including those answered with false.
    int checks = 0;
    int cancels = 0;
    std::vector<UIServerHost> starts;
    std::vector<std::string> holds;
    std::vector<std::function<void()>> pendingChecks;

    [[nodiscard]] bool canStart() const override { return startable; }
    [[nodiscard]] UIModelServer state() const override { return now; }
    [[nodiscard]] bool isStarting() const override { return starting; }
    [[nodiscard]] bool retryHold() const override { return holding; }
    [[nodiscard]] UIServerHost host() const override { return configured; }
    [[nodiscard]] std::optional<UIServerHost> lastStartHost() const override { return lastHost; }
    // The request is counted before it may be refused, so tests can see that a check was asked for
    // even when none begins. A check that does begin ends only when the test calls the stored
    // callback.
    bool check(std::function<void()> done) override {
        ++checks;
        if (!checksBegin) return false;
        pendingChecks.push_back(std::move(done));
        return true;
    }
    // Each request is recorded, but the flag and the state change only when startsBegin is set.
    // That keeps the interface's promise that isStarting() is true afterwards exactly when the
    // start began. The driver is not told of the new state here; Desk::change() does that for
    // later changes.
    void start(UIServerHost on) override {
        starts.push_back(on);
        if (!startsBegin) return;
        lastHost = on;
        starting = true;
        holding = false;
        now = UIModelServer::starting("Starting the server…");
    }
    // A hold is dropped only when no start is running, and the running flag is cleared either way.
    // The state in `now` stays as it was, so a test that needs the server down after a cancel must
    // set that itself.
    void cancelStart() override {
        ++cancels;
        if (holding && !starting) holding = false;
        starting = false;
    }
    // The state reads as starting while isStarting() stays false: a hold is a wait between two
    // starts, and the driver has to tell the two apart by the flags.
    void holdForRetry(const std::string& text) override {
        holds.push_back(text);
        holding = true;
        now = UIModelServer::starting(text);
    }
};

// A keep-alive that blocks until released, counting pings and the most at once.
class GatedPing : public ServerKeepAlive {
public:
    // Runs on the pinger's thread. The wait gives up the lock, so the test can read the counters
    // and call open() while a ping is held. Calls are counted on entry, before the wait, and the
    // time bound keeps a ping that is never released from hanging the test.
    bool ping(const std::shared_ptr<ToviCore::CancelToken>& cancel) const override {
        std::unique_lock<std::mutex> guard(lock_);
        ++calls_;
        // Raised under the lock together with the number in flight, so any overlap leaves a trace:
        // a second ping entering while one is held would make both numbers 2.
        most_ = std::max(most_, ++inFlight_);
        changed_.notify_all();
        changed_.wait_for(guard, ToviTesting::kGuard, [&] { return open_ || (cancel && cancel->isCancelled()); });
        --inFlight_;
        return answer_;
    }
    // Stays open until close(), so later pings return at once with the same answer. A test that is
    // not about overlap opens it before the driver runs.
    void open(bool answer) {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        answer_ = answer;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = false;
    }
    int calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    int most() const {
        std::lock_guard<std::mutex> guard(lock_);
        return most_;
    }
    // Returns once the nth ping has entered, which may be while that ping is still held; it does
    // not mean that the ping has ended.
    bool waitCalls(int n) const {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] { return calls_ >= n; });
    }

private:
    // These fields are mutable because ping() is const in the interface and yet has to lock, count
    // and wake waiters.
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable int calls_ = 0;
    mutable int inFlight_ = 0;
    mutable int most_ = 0;
    bool open_ = false;
    bool answer_ = true;
};

// Times are minutes after midnight. An end smaller than the start runs into the next day: 22 * 60
// = 1320 and 2 * 60 = 120 give 22:00 to 02:00.
ServerSchedule daily(int start, int end, ServerRepeat repeats = ServerRepeat::everyDay) {
    return {.enabled = true, .startMinutes = start, .endMinutes = end, .repeats = repeats};
}

// One driver at `at`, in `zone`, over a scripted server.
struct Desk {
    explicit Desk(Date at, ServerSchedule hours = daily(9 * 60, 17 * 60), TimeZone zone = TimeZone::utc(),
                  ServerHoursMemory memory = {}, std::shared_ptr<const ServerKeepAlive> keepAlive = nullptr)
        : clock(std::make_shared<ToviCore::ManualClock>(0, at)),
          work(std::make_shared<MonitorTesting::QueuedWork>(main, clock)),
          zone(std::move(zone)) {
        // The zone is read from the desk at every call, so a test can move the driver to another
        // zone by assigning desk.zone. The this-> is needed because the constructor's parameter
        // hides the member of the same name. The captured pointer also means a Desk must stay
        // where it was built.
        ServerHoursDriver::Parts parts{
            .main = main, .work = work, .clock = clock, .zone = [this] { return this->zone; }, .server = server};
        // Without one, the NoKeepAlive that Parts starts with stays in place.
        if (keepAlive) parts.keepAlive = std::move(keepAlive);
        parts.wakeEvents = wakes;
        driver = std::make_unique<ServerHoursDriver>(std::move(parts), std::move(memory), hours);
        // The callbacks are attached after construction and before any test step, so the lists
        // hold what the driver reports from then on, in order.
        driver->onChange = [this](const UIServerHoursState& state) { states.push_back(state); };
        driver->onNotice = [this](const std::string& text) { notices.push_back(text); };
        driver->onAudit = [this](const std::string& line) { audit.push_back(line); };
        driver->onOnceDone = [this] { ++onceDone; };
        driver->onMemory = [this](const ServerHoursMemory& memory) { memories.push_back(memory); };
    }
    [[nodiscard]] Date now() const { return clock->date(); }
    // The server's state changes as the monitor would tell it.
    void change(UIModelServer next) {
        // The new state is put in place before the driver is told, so that what it reads through
        // state() agrees with what it is handed. The pump then runs the steps the driver posted,
        // and the test can look at the result straight away.
        auto before = server->now;
        server->now = std::move(next);
        driver->serverChanged(server->now, before);
        work->pump();
    }
    // A running start ends in `next`.
    void startEnds(UIModelServer next) {
        // The flag has to fall first: the driver asks isStarting() when it hears of the change,
        // and must not find the ended start still running.
        server->starting = false;
        change(std::move(next));
    }
    void advance(double seconds) { work->advance(seconds); }

    // The order of declaration matters here: members are initialised in this order, and the work
    // is built from the executor and the clock.
    std::shared_ptr<ToviPlatform::ManualMainExecutor> main = std::make_shared<ToviPlatform::ManualMainExecutor>();
    std::shared_ptr<ToviCore::ManualClock> clock;
    std::shared_ptr<MonitorTesting::QueuedWork> work;
    TimeZone zone;
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    std::shared_ptr<MonitorTesting::TestWakes> wakes = std::make_shared<MonitorTesting::TestWakes>();
    std::unique_ptr<ServerHoursDriver> driver;
    std::vector<UIServerHoursState> states;
    std::vector<std::string> notices;
    std::vector<std::string> audit;
    std::vector<ServerHoursMemory> memories;
    int onceDone = 0;
};

// The end of the default 09:00 to 17:00 window on the day most tests use, in UTC.
const Date kEnd = local("2026-03-02 17:00");

// MARK: - The margin

TEST(ServerHoursDriver, StartsOnlyWithMoreThanTheMarginLeft) {
    // One moment before the window's end and whether a start is due there.
    struct Case {
        const char* name;
        double left;  // seconds before the window's end
        bool starts;
    };
    // The comparison with lastStartMargin is strict. 1800 seconds before 17:00 is 16:30:00 and
    // pauses; 1801 seconds is 16:29:59 and still starts.
    const Case cases[] = {
        {"exactly the margin left pauses", 1800, false},
        {"a second more starts", 1801, true},
        {"well inside starts", 4 * 3600, true},
        {"a second left pauses", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(kEnd.addingSeconds(-c.left));
        desk.driver->evaluate();
        EXPECT_EQ(desk.server->starts.size(), c.starts ? 1U : 0U);
        if (c.starts) {
            // The clock has not moved since the decision, so the time acquiring began equals
            // now().
            EXPECT_EQ(desk.driver->state(), UIServerHoursState::acquiring(desk.now(), kEnd));
            EXPECT_EQ(desk.audit.back(), "started");
        } else {
            EXPECT_EQ(desk.driver->state(),
                      UIServerHoursState::paused(std::string(ServerHoursDriver::tooCloseReason), kEnd));
            // The pause is also kept in the memory up to the window's end, so later decisions in
            // this window find it there.
            EXPECT_EQ(desk.driver->memory().pausedUntil, kEnd);
        }
    }
}

// MARK: - Retries and their texts

TEST(ServerHoursDriver, AFailedScheduledStartIsRetriedOrGivenUp) {
    // A failure message and the hold text it should lead to. The host matters too, since the retry
    // text names it even when the message does not.
    struct Case {
        const char* name;
        UIServerHost host;
        std::string message;
        std::string retry;  // empty: given up
    };
    // The retry text is built afresh rather than copied: capitals in the message make no
    // difference, and a bare "Offline." yields the full sentence for the configured host. The
    // start fails at 14:30, and retryDelay of 120 seconds gives 14:32.
    const Case cases[] = {
        {"no GPU on Runpod", UIServerHost::runpod, "Runpod has no GPU free right now. Try again later.",
         "Runpod has no GPU free right now. Trying again at 14:32."},
        {"no machine on AWS", UIServerHost::aws, "AWS has NO MACHINE FREE at the moment.",
         "AWS has no machine free right now. Trying again at 14:32."},
        {"offline on AWS", UIServerHost::aws, "This Mac is offline, or AWS can't be reached.",
         "This Mac is offline, or AWS can't be reached. Trying again at 14:32."},
        {"offline on Runpod", UIServerHost::runpod, "Offline.",
         "This Mac is offline, or Runpod can't be reached. Trying again at 14:32."},
        {"credit ran out", UIServerHost::runpod, "Your Runpod credit ran out.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(local("2026-03-02 14:30"));
        desk.server->configured = c.host;
        desk.driver->evaluate();
        ASSERT_EQ(desk.server->starts, std::vector<UIServerHost>{c.host});
        desk.startEnds(UIModelServer::failed(c.message));
        if (c.retry.empty()) {
            EXPECT_TRUE(desk.server->holds.empty());
            EXPECT_EQ(desk.notices, std::vector<std::string>{"Server hours: " + c.message});
            EXPECT_EQ(desk.audit.back(), "gave up");
            // Giving up pauses until the window's end with the server's own message as the reason;
            // only the notice carries the prefix.
            EXPECT_EQ(desk.driver->state(), UIServerHoursState::paused(c.message, kEnd));
            desk.advance(3600);
            EXPECT_EQ(desk.server->starts.size(), 1U) << "no start after giving up";
        } else {
            EXPECT_EQ(desk.server->holds, std::vector<std::string>{c.retry});
            EXPECT_TRUE(desk.notices.empty());
            EXPECT_TRUE(desk.driver->state().asAcquiring());
            // The loop begins only now, with the retry already pending. Its first decision must
            // respect the waiting time rather than start again at once.
            desk.driver->run();
            desk.advance(119);
            EXPECT_EQ(desk.server->starts.size(), 1U) << "before the retry time";
            desk.advance(1);
            EXPECT_EQ(desk.server->starts.size(), 2U) << "at the retry time";
        }
    }
}

// Offline failures have a limit of their own, apart from the margin: the starts come at 10:00,
// 10:02, 10:04 and 10:06, and the fourth failure ends the attempts although hours remain.
TEST(ServerHoursDriver, TheFourthOfflineFailureGivesUp) {
    const std::string offline = "This Mac is offline, or AWS can't be reached.";
    Desk desk(local("2026-03-02 10:00"));
    desk.server->configured = UIServerHost::aws;
    desk.driver->run();
    // At the top of each pass exactly `failure` starts have been made and the latest is still
    // running; the advance at the bottom brings the next one.
    for (int failure = 1; failure <= 4; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_EQ(desk.server->starts.size(), static_cast<std::size_t>(failure));
        desk.startEnds(UIModelServer::failed(offline));
        if (failure < 4) {
            EXPECT_EQ(desk.server->holds.size(), static_cast<std::size_t>(failure));
            EXPECT_TRUE(desk.notices.empty());
            desk.advance(120);
        }
    }
    EXPECT_EQ(desk.server->holds.size(), 3U);
    EXPECT_EQ(desk.notices, std::vector<std::string>{"Server hours: " + offline});
    EXPECT_EQ(desk.audit.back(), "gave up");
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::paused(offline, kEnd));
    // This reaches 13:06, still far from the margin before 17:00, so it is the pause that prevents
    // a fifth start.
    desk.advance(3 * 3600);
    EXPECT_EQ(desk.server->starts.size(), 4U);
}

TEST(ServerHoursDriver, CapacityIsRetriedUntilTheMarginWouldBeReached) {
    const std::string busy = "Runpod has no GPU free right now. Try again later.";
    Desk desk(local("2026-03-02 14:30"));
    desk.driver->run();
    std::optional<Date> lastFailure;
    // The bound of 100 starts ends the test if the driver never gives up.
    while (desk.notices.empty() && desk.server->starts.size() < 100) {
        ASSERT_TRUE(desk.server->starting);
        // Taken before the failure is reported, so after the loop it names the moment of the
        // failure that gave up.
        lastFailure = desk.now();
        desk.startEnds(UIModelServer::failed(busy));
        if (desk.notices.empty()) desk.advance(120);
    }
    // 16:28 + 120 s leaves exactly 30 minutes: that failure gives up.
    EXPECT_EQ(lastFailure, local("2026-03-02 16:28"));
    // One start every two minutes from 14:30 through 16:28: 118 / 2 + 1 = 60.
    EXPECT_EQ(desk.server->starts.size(), 60U);
    // The last hold was made by the failure at 16:26; the one at 16:28 makes none.
    EXPECT_EQ(desk.server->holds.back(), "Runpod has no GPU free right now. Trying again at 16:28.");
    EXPECT_EQ(desk.notices, std::vector<std::string>{"Server hours: " + busy});
}

TEST(ServerHoursDriver, AStartedServerThatDoesNotAnswerIsGivenTimeBeforeAnotherStart) {
    // Two ways a start can end without a failure message: the server is still being checked, or it
    // is plainly down. Both get the same time to settle.
    for (auto ended : {UIModelServer::checking(), UIModelServer::down(true)}) {
        Desk desk(local("2026-03-02 10:00"));
        desk.driver->run();
        ASSERT_EQ(desk.server->starts.size(), 1U);
        desk.startEnds(ended);
        // Set without telling the driver, so it can learn of it only from its own later looks.
        desk.server->now = UIModelServer::down(true);
        // The loop wakes at least every 300 seconds and finds the server down, yet readySettle of
        // 600 seconds holds the next start back until 10:10.
        desk.advance(599);
        EXPECT_EQ(desk.server->starts.size(), 1U);
        desk.advance(1);
        EXPECT_EQ(desk.server->starts.size(), 2U);
    }
}

TEST(ServerHoursDriver, AStartThePersonBeganIsLeftToTheMonitor) {
    Desk desk(local("2026-03-02 10:00"));
    // An up server in the window is simply held, so the driver has made no start of its own when
    // the person's start begins.
    desk.server->now = UIModelServer::up();
    desk.driver->evaluate();
    // The person starts it again from the controls; it fails.
    desk.server->starting = true;
    desk.change(UIModelServer::starting("Starting…"));
    // The same message leads to a notice and a pause when the driver's own scheduled start fails.
    desk.startEnds(UIModelServer::failed("Your Runpod credit ran out."));
    EXPECT_TRUE(desk.server->holds.empty());
    EXPECT_TRUE(desk.notices.empty());
}

// MARK: - Keep-alive

TEST(ServerHoursDriver, PingsEveryIntervalAndNeverTwoInFlight) {
    auto ping = std::make_shared<GatedPing>();
    Desk desk(local("2026-03-02 10:00"), daily(9 * 60, 17 * 60), TimeZone::utc(), {}, ping);
    desk.server->now = UIModelServer::up();
    desk.driver->run();
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::holding(kEnd));
    EXPECT_EQ(desk.audit, std::vector<std::string>{"keeping on until 17:00"});
    desk.advance(599);
    EXPECT_EQ(ping->calls(), 0) << "the first look only starts the interval";
    desk.advance(1);
    // The ping runs on another thread, so the test has to wait for it to enter before it can rely
    // on the count.
    ASSERT_TRUE(ping->waitCalls(1));
    // Held: the next two intervals pass without a second ping.
    desk.advance(1200);
    EXPECT_EQ(ping->calls(), 1);
    EXPECT_TRUE(desk.driver->pinging());
    ping->open(true);
    // The ended ping posts its result from the pinger's thread. The driver counts as pinging until
    // that step has run on the main executor, hence the wait first and the pump after.
    ASSERT_TRUE(ToviTesting::eventually([&] { return desk.main->pendingCount() > 0; }));
    desk.work->pump();
    EXPECT_FALSE(desk.driver->pinging());
    // Due since 10:20; the next look pings.
    desk.advance(desk.driver->loopWakesAt()->secondsSince(desk.now()));
    ASSERT_TRUE(ping->waitCalls(2));
    EXPECT_EQ(ping->most(), 1);
    // Still the one line from the start: holding is logged once, not at each ping or look.
    EXPECT_EQ(desk.audit.size(), 1U);
}

TEST(ServerHoursDriver, AModelSuccessPostponesThePing) {
    auto ping = std::make_shared<GatedPing>();
    ping->open(true);
    Desk desk(local("2026-03-02 10:00"), daily(9 * 60, 17 * 60), TimeZone::utc(), {}, ping);
    desk.server->now = UIModelServer::up();
    desk.driver->run();
    // The success comes at 10:08:20, before the ping due at 10:10, and moves it to 10:18:20.
    desk.advance(500);
    desk.driver->noteModelSuccess();
    desk.advance(599);
    EXPECT_EQ(ping->calls(), 0);
    desk.advance(1);
    EXPECT_TRUE(ping->waitCalls(1));
}

TEST(ServerHoursDriver, AFailedPingAsksForACheck) {
    auto ping = std::make_shared<GatedPing>();
    ping->open(false);
    Desk desk(local("2026-03-02 10:00"), daily(9 * 60, 17 * 60), TimeZone::utc(), {}, ping);
    desk.server->now = UIModelServer::up();
    desk.driver->run();
    // Taken after run(), because the first look may ask for a check of its own; only the one the
    // failed ping causes should be added.
    const int checks = desk.server->checks;
    desk.advance(600);
    ASSERT_TRUE(ping->waitCalls(1));
    // The answer comes back on the main executor, whenever it is pumped.
    EXPECT_TRUE(ToviTesting::eventually([&] {
        desk.work->pump();
        return desk.server->checks == checks + 1;
    }));
    EXPECT_FALSE(desk.driver->pinging());
}

// MARK: - Windows, the loop and the calendar

TEST(ServerHoursDriver, AWindowAcrossMidnightIsServedAndItsEndNoticed) {
    // 01:00 on 3 March belongs to the window that opened at 22:00 the evening before, so the
    // decision has to look at yesterday's start too.
    Desk desk(local("2026-03-03 01:00"), daily(22 * 60, 2 * 60));
    desk.server->now = UIModelServer::up();
    desk.driver->run();
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::holding(local("2026-03-03 02:00")));
    // Lands exactly on 02:00. The end is not part of the window, so the notice comes at that very
    // moment.
    desk.advance(3600);
    EXPECT_EQ(desk.notices, std::vector<std::string>{std::string(ServerHoursDriver::endedNotice)});
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::waiting(local("2026-03-03 22:00")));
}

TEST(ServerHoursDriver, TheLoopSleepsUntilTheNextWindowAndShutdownStopsIt) {
    Desk desk(local("2026-03-02 07:00"));
    desk.driver->run();
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::waiting(local("2026-03-02 09:00")));
    // The loop has a single sleep outstanding at a time.
    EXPECT_EQ(desk.work->timers(), 1U);
    desk.advance(2 * 3600 - 1);
    EXPECT_TRUE(desk.server->starts.empty());
    desk.advance(1);
    EXPECT_EQ(desk.server->starts.size(), 1U);
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::acquiring(local("2026-03-02 09:00"), kEnd));

    desk.driver->shutdown();
    desk.work->pump();
    EXPECT_EQ(desk.work->timers(), 0U);
    // Puts everything in place for a start: in the window, server down, none running. If a
    // decision were still made, it would show.
    desk.server->starting = false;
    desk.server->now = UIModelServer::down(true);
    desk.advance(3600);
    EXPECT_EQ(desk.server->starts.size(), 1U) << "nothing decides after shutdown";
}

TEST(ServerHoursDriver, OnBerlinsSpringDayTheMarginCountsRealSeconds) {
    const auto berlin = *TimeZone::named("Europe/Berlin");
    // 01:00–04:00 on the clock is two hours on 29 March 2026.
    const Date end = local("2026-03-29 04:00", berlin);
    // The clock jumps from 02:00 to 03:00 that night. Subtracting the minutes of the day would
    // give three hours, and the margin would be measured wrongly.
    EXPECT_EQ(end.secondsSince(local("2026-03-29 01:00", berlin)), 7200);
    for (double left : {1800.0, 1801.0}) {
        Desk desk(end.addingSeconds(-left), daily(60, 4 * 60), berlin);
        desk.driver->evaluate();
        EXPECT_EQ(desk.server->starts.size(), left > 1800 ? 1U : 0U) << left;
    }
    // The day before, the loop waits for 01:00 Berlin time.
    Desk before(local("2026-03-28 12:00", berlin), daily(60, 4 * 60), berlin);
    before.driver->run();
    EXPECT_EQ(before.driver->state(), UIServerHoursState::waiting(local("2026-03-29 01:00", berlin)));
    before.advance(local("2026-03-29 01:00", berlin).secondsSince(before.now()));
    EXPECT_EQ(before.server->starts.size(), 1U);
}

TEST(ServerHoursDriver, AnotherZoneOrTimeGoneBackIsLookedAtAfresh) {
    Desk desk(local("2026-03-02 08:30"));
    desk.driver->evaluate();
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::waiting(local("2026-03-02 09:00")));
    // 08:30 UTC is 09:30 in Berlin: inside the window there.
    desk.zone = *TimeZone::named("Europe/Berlin");
    // The last placement was made for UTC and must not be reused once the zone differs. The new
    // window ends at 17:00 in Berlin, which is 16:00 UTC.
    desk.driver->clockChanged();
    EXPECT_EQ(desk.server->starts.size(), 1U);
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::acquiring(desk.now(), local("2026-03-02 17:00", desk.zone)));
    // The clock set back before the window: outside it again.
    desk.clock->setDate(local("2026-03-02 07:00"));
    // 07:00 UTC is 08:00 in Berlin. A placement made at a later time does not hold for an earlier
    // one, so the window is worked out again.
    desk.driver->clockChanged();
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::waiting(local("2026-03-02 09:00", desk.zone)));
}

TEST(ServerHoursDriver, TheFirstLookChecksBeforeAnyStart) {
    Desk desk(local("2026-03-02 10:00"));
    // With a check really under way the driver has to wait for its end; in the other tests none
    // begins and the start follows at once.
    desk.server->checksBegin = true;
    desk.server->now = UIModelServer::checking();
    desk.driver->run();
    EXPECT_EQ(desk.server->checks, 1);
    EXPECT_TRUE(desk.server->starts.empty());
    EXPECT_TRUE(desk.driver->state().asAcquiring());
    // The check finds the server up: held, never started.
    desk.server->now = UIModelServer::up();
    // Ends the check by hand. The state was set beforehand, so the decision that follows finds the
    // server up.
    for (auto& done : desk.server->pendingChecks) done();
    desk.work->pump();
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::holding(kEnd));
    EXPECT_TRUE(desk.server->starts.empty());
    // A wake asks again, until shutdown.
    desk.wakes->wake();
    desk.work->pump();
    EXPECT_EQ(desk.server->checks, 2);
    desk.driver->shutdown();
    desk.wakes->wake();
    desk.work->pump();
    EXPECT_EQ(desk.server->checks, 2);
}

TEST(ServerHoursDriver, AServerThatIsNotTheAppsOwnIsOff) {
    Desk desk(local("2026-03-02 10:00"));
    desk.server->startable = false;
    desk.driver->evaluate();
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::off());
    EXPECT_TRUE(desk.server->starts.empty());
    // A new state is reported only when it differs from the last, and the driver begins at off.
    EXPECT_TRUE(desk.states.empty()) << "off to off is no change";
}

// MARK: - Controls and settings

TEST(ServerHoursDriver, SkipPausesTheWindowAndResumeStartsAtOnce) {
    Desk desk(local("2026-03-02 10:00"));
    desk.driver->run();
    ASSERT_EQ(desk.server->starts.size(), 1U);
    // The start is still running, so skipping has to cancel it as well as pause. The empty reason
    // marks a pause the person asked for, where no failure is to be shown.
    desk.driver->skipNow();
    EXPECT_EQ(desk.server->cancels, 1);
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::paused("", kEnd));
    EXPECT_EQ(desk.driver->memory().pausedUntil, kEnd);
    // The scripted cancel leaves the state at starting. With the server down instead, only the
    // pause stands between the loop and another start.
    desk.server->now = UIModelServer::down(true);
    desk.advance(3600);
    EXPECT_EQ(desk.server->starts.size(), 1U);
    desk.driver->resumeNow();
    // No pump or advance comes in between: the start is made within resumeNow() itself.
    EXPECT_EQ(desk.server->starts.size(), 2U);
    EXPECT_FALSE(desk.driver->memory().pausedUntil);
}

TEST(ServerHoursDriver, APauseEndingNowIsOverAndAStartIsMade) {
    // A pause holds only while its end lies ahead; one that ends at this very moment is already
    // over. The reason is dropped with it, in a single change of the memory.
    const Date now = local("2026-03-02 10:00");
    Desk desk(now, daily(9 * 60, 17 * 60), TimeZone::utc(), {.pausedUntil = now, .pausedReason = "gone"});
    desk.driver->evaluate();
    EXPECT_EQ(desk.driver->memory(), ServerHoursMemory{});
    ASSERT_EQ(desk.memories.size(), 1U);
    EXPECT_EQ(desk.server->starts.size(), 1U);
    // The same state again is no change.
    const auto changes = desk.states.size();
    // The start is still running and acquiring keeps its first time, so the state compares equal
    // and onChange stays silent.
    desk.driver->evaluate();
    EXPECT_EQ(desk.states.size(), changes);
}

TEST(ServerHoursDriver, SkipOutsideAWindowDoesNothing) {
    Desk desk(local("2026-03-02 20:00"));
    // 20:00 is past the window's end, so there is nothing to pause, and the memory is neither
    // changed nor handed out to be stored.
    desk.driver->skipNow();
    EXPECT_EQ(desk.driver->memory(), ServerHoursMemory{});
    EXPECT_TRUE(desk.memories.empty());
}

TEST(ServerHoursDriver, AOneTimeWindowIsUsedOnceAndSwitchesItselfOff) {
    Desk desk(local("2026-03-02 10:00"), daily(9 * 60, 17 * 60, ServerRepeat::once));
    desk.server->now = UIModelServer::up();
    desk.driver->run();
    // The window is marked as used as soon as the server is held in it, not when it ends.
    EXPECT_EQ(desk.driver->memory().onceEnd, kEnd);
    desk.advance(kEnd.secondsSince(desk.now()));
    EXPECT_EQ(desk.onceDone, 1);
    EXPECT_TRUE(desk.notices.empty()) << "a used one-time window ends quietly";
    EXPECT_EQ(desk.driver->memory(), ServerHoursMemory{});
    // The driver goes to off by itself: the desk's onOnceDone only counts and does not configure
    // anything.
    EXPECT_EQ(desk.driver->state(), UIServerHoursState::off());
}

TEST(ServerHoursDriver, ConfigureAdjustsTheMemory) {
    // A one-time window already in use and skipped by the person, so each case shows which of the
    // two facts survives the change.
    const ServerHoursMemory used{
        .onceStart = local("2026-03-02 09:00"), .onceEnd = kEnd, .pausedUntil = kEnd, .pausedReason = ""};
    struct Case {
        const char* name;
        ServerSchedule next;
        ServerHoursMemory expected;
    };
    // The pause without the marks of use: a change of repeat alone makes the one-time record
    // pointless but does not undo the person's skip.
    auto forgotten = used;
    forgotten.onceStart.reset();
    forgotten.onceEnd.reset();
    const Case cases[] = {
        {"switched off empties it",
         {.enabled = false, .startMinutes = 540, .endMinutes = 1020, .repeats = ServerRepeat::once},
         {}},
        {"repeat changed keeps the pause", daily(540, 1020, ServerRepeat::weekdays), forgotten},
        {"times edited inside forget the pause too", daily(600, 1020, ServerRepeat::once), {}},
        {"nothing changed", daily(540, 1020, ServerRepeat::once), used},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(local("2026-03-02 10:00"), daily(540, 1020, ServerRepeat::once), TimeZone::utc(), used);
        // Lifting the pause can make a start due during configure(). It is refused here, so the
        // comparison does not depend on a running start.
        desk.server->startsBegin = false;
        desk.driver->configure(c.next);
        EXPECT_EQ(desk.driver->memory(), c.expected);
    }
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// On the real work: the loop's sleep is a timer thread waiting on the
// clock; it fires at the window's start, and the driver's end joins it.
TEST(ServerHoursDriverOnThreads, TheLoopWakesOnTheClockAndIsJoinedAtTheEnd) {
    auto main = std::make_shared<ToviPlatform::ManualMainExecutor>();
    auto clock = std::make_shared<ToviCore::ManualClock>(0, local("2026-03-02 08:59"));
    // Shared with the driver and declared outside the block, so the starts can still be counted
    // after the driver has gone.
    auto server = std::make_shared<ScriptedServer>();
    {
        ServerHoursDriver driver({.main = main,
                                  .work = std::make_shared<ThreadedMonitorWork>(main, clock),
                                  .clock = clock,
                                  .zone = [] { return TimeZone::utc(); },
                                  .server = server},
                                 {}, daily(9 * 60, 17 * 60));
        driver.run();
        // The window is 60 seconds away, less than longestSleep, so the sleep runs right up to its
        // start.
        EXPECT_EQ(driver.loopWakesAt(), local("2026-03-02 09:00"));
        // The timer thread needs a moment to reach its sleep; waiting for it makes sure that the
        // advances below are what wakes it.
        ASSERT_TRUE(clock->waitForSleepers(1));
        clock->advance(59);
        main->runUntilIdle();
        EXPECT_TRUE(server->starts.empty());
        clock->advance(1);
        // The woken thread posts the decision at a time the test does not control, so the executor
        // is run again at each try.
        ASSERT_TRUE(ToviTesting::eventually([&] {
            main->runUntilIdle();
            return !server->starts.empty();
        }));
        // The next sleep is waiting on the clock when the driver goes.
        ASSERT_TRUE(clock->waitForSleepers(1));
    }
    // No sleeper left shows that the destructor ended the waiting timer without the clock having
    // to move.
    EXPECT_EQ(clock->sleeperCount(), 0U);
    // Steps posted before the end may still be queued. They hold the driver's life_ weakly and so
    // do nothing, which leaves the count at 1.
    main->runUntilIdle();
    EXPECT_EQ(server->starts.size(), 1U);
}

}  // namespace
}  // namespace ToviKit
