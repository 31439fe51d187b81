/*
 * Checks how long a wait for a busy window may last, what the state behind that bound learns from
 * finished waits, and how the wait itself ends. The wait tests script the screen as a function of
 * look number and clock time, run waitForChange to its end and then measure the elapsed time and
 * count the looks. The fixture's desk supplies the clock, sleeper and perceiver, so a seven-second
 * wait is judged by exact times. The last test uses a real second thread, because a cancel has to
 * arrive from outside while the wait sleeps.
 */
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <thread>

#include "ToviAgent/Turns/BusyWait.h"
#include "ToviAgent/Turns/tests/TurnTestSupport.h"

namespace ToviAgent {
namespace {

using ToviCore::Observation;
using ToviTesting::element;
using ToviTesting::look;
using namespace TurnTesting;

// The title fills both the window title and element 1, and with the pid it forms the window key. A
// new `value` therefore changes the screen inside the same window, while a new title or pid makes
// it another window.
Observation screen(std::string title, std::string value = "", std::int32_t pid = 7) {
    return look({.app = ToviCore::AppInfo{.name = "Mail", .pid = pid},
                 .windowTitle = title,
                 .elements = {element({.id = 1, .role = "statictext", .label = title}),
                              element({.id = 2, .role = "textfield", .label = "To", .value = std::move(value)})}});
}

// --- The bound ---------------------------------------------------------------------

TEST(BusyBound, WhenAWaitIsDueAndHowLong) {
    // A request that passes each condition for a wait. The cases below alter one field of it at a
    // time, so a missing bound can be put down to that field.
    const BusyAsk due{
        .presses = 1, .others = 0, .settled = false, .unchanged = true, .sinceEffectMS = 500, .first = 7000};
    struct Case {
        const char* name;
        BusyState state;
        BusyAsk ask;
        std::optional<double> bound;
    };
    // A plain function rather than a generic lambda: GCC 12 fails on the latter in this list when optimising.
    const auto with = [&](const std::function<void(BusyAsk&)>& change) {
        BusyAsk ask = due;
        change(ask);
        return ask;
    };
    // With a `longest` the bound follows it: 3000 gives 4500, one and a half times as much, while
    // 1000 gives 2000 rather than 1500 and 6000 gives 8000 rather than 9000. Without one, the
    // first wait gets `first`, one to three misses get the smaller of `first` and 1500, and a
    // fourth miss ends the waiting. The NaN row matters because comparisons with NaN are false, so
    // a plain "too old" test would let it through.
    const std::vector<Case> cases{
        {"no presses", {}, with([](BusyAsk& a) { a.presses = 0; }), std::nullopt},
        {"other actions too", {}, with([](BusyAsk& a) { a.others = 1; }), std::nullopt},
        {"settler cannot tell", {}, with([](BusyAsk& a) { a.settled = std::nullopt; }), std::nullopt},
        {"settler saw a change", {}, with([](BusyAsk& a) { a.settled = true; }), std::nullopt},
        {"screen changed", {}, with([](BusyAsk& a) { a.unchanged = false; }), std::nullopt},
        {"effect too old", {}, with([](BusyAsk& a) { a.sinceEffectMS = 10000.5; }), std::nullopt},
        {"no effect time", {}, with([](BusyAsk& a) { a.sinceEffectMS = std::nan(""); }), std::nullopt},
        {"effect just in time", {}, with([](BusyAsk& a) { a.sinceEffectMS = 10000; }), 7000},
        {"longest 1000", {.longest = 1000}, due, 2000},
        {"longest 3000", {.longest = 3000}, due, 4500},
        {"longest 6000", {.longest = 6000}, due, 8000},
        {"longest wins over misses", {.longest = 3000, .misses = 9}, due, 4500},
        {"first wait", {.misses = 0}, due, 7000},
        {"after one miss", {.misses = 1}, due, 1500},
        {"after two misses", {.misses = 2}, due, 1500},
        {"after three misses", {.misses = 3}, due, 1500},
        {"after four misses", {.misses = 4}, due, std::nullopt},
        {"short first", {.misses = 2}, with([](BusyAsk& a) { a.first = 1000; }), 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(busyBound(c.state, c.ask), c.bound) << c.name;
}

TEST(BusyBound, TheStateLearnsFromEachWait) {
    BusyState state;
    // A wait that saw nothing counts one miss. Held and stopped waits leave the state alone, since
    // they were cut short and tell nothing about the window's speed.
    noteBusyEnd(state, BusyWait::Kind::unchanged, 2500);
    noteBusyEnd(state, BusyWait::Kind::held, 100);
    noteBusyEnd(state, BusyWait::Kind::stopped, 100);
    EXPECT_EQ(state, (BusyState{.misses = 1}));
    noteBusyEnd(state, BusyWait::Kind::changed, 1800);
    EXPECT_EQ(state, (BusyState{.longest = 1800, .misses = 0}));
    // 900 does not lower the 1800 already learnt: the state keeps the longest wait that ended in a
    // change.
    noteBusyEnd(state, BusyWait::Kind::changed, 900);
    noteBusyEnd(state, BusyWait::Kind::unchanged, 2500);
    EXPECT_EQ(state, (BusyState{.longest = 1800, .misses = 0})) << "no misses once a wait saw a change";
}

TEST(BusyBound, WindowKey) {
    EXPECT_EQ(windowKey(screen("Inbox")), "7\x01Inbox");
    // A look without an app gets pid 0. The expected string is split because D is a hexadecimal
    // digit and would otherwise be read as part of the \x01 escape.
    EXPECT_EQ(windowKey(look({.windowTitle = "Desktop"})),
              "0\x01"
              "Desktop");
}

// --- The wait --------------------------------------------------------------------------

class WaitForChange : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and the three below use the desk, so
    // it has to stay first.
    Desk desk;
    std::shared_ptr<TaskContext> task = desk.makeTask();
    TurnServices services = desk.services();
    double start = desk.clock.now();

    // The screen shows `before` until `at` seconds after the start, then `after`.
    void screenChangesAt(double at, Observation before, Observation after) {
        // The two screens are copied into the script, but `start` is read through `this` at each
        // look. A test that sets `start` again for a second wait therefore moves the moment of the
        // change along with it.
        desk.perceiver->script = [=, this](int, double now) { return now - start < at ? before : after; };
    }
    BusyWait wait(const Observation& first, double bound, std::optional<double> quiet = std::nullopt,
                  std::optional<std::string> home = std::nullopt) {
        return waitForChange(
            services, task,
            {.first = shared(first), .options = desk.options, .bound = bound, .quiet = quiet, .home = std::move(home)});
    }
    double elapsedMS() const { return (desk.clock.now() - start) * 1000; }
};

TEST_F(WaitForChange, NoTimeReturnsAtOnceWithoutALook) {
    // A bound of zero or less has to end before the first pause and look, and it reports
    // unchanged, not stopped.
    EXPECT_EQ(wait(screen("Inbox"), 0).kind, BusyWait::Kind::unchanged);
    EXPECT_EQ(wait(screen("Inbox"), -5).kind, BusyWait::Kind::unchanged);
    EXPECT_EQ(desk.perceiver->looks(), 0u);
}

TEST_F(WaitForChange, AStillScreenEndsAtTheQuietTimeOrTheBound) {
    screenChangesAt(1e9, screen("Inbox"), screen("Inbox"));
    const auto quiet = wait(screen("Inbox"), 7000, 2500);
    EXPECT_EQ(quiet.kind, BusyWait::Kind::unchanged);
    EXPECT_GE(elapsedMS(), 2500);
    EXPECT_LT(elapsedMS(), 2700);
    EXPECT_EQ(quiet.text(), "nothing changed");

    // The second half passes no quiet time, so the same still screen now has to run to the full
    // bound. With pauses of at most 150 ms, 46 of them reach 6900 and a last one of 100 lands on
    // 7000.
    start = desk.clock.now();
    EXPECT_EQ(wait(screen("Inbox"), 7000).kind, BusyWait::Kind::unchanged);
    EXPECT_NEAR(elapsedMS(), 7000, 1e-6) << "the last pause is cut to the bound";
    EXPECT_LE(*std::max_element(desk.sleeper.pauses.begin(), desk.sleeper.pauses.end()), 150);
}

// With a look each 150 ms, the change at 1000 ms is first seen at 1050 and confirmed by an equal
// look at 1200, inside the 1300 allowed here.
TEST_F(WaitForChange, AChangeIsConfirmedOnceItHoldsStill) {
    screenChangesAt(1.0, screen("Inbox"), screen("Inbox", "sent"));
    const auto result = wait(screen("Inbox"), 7000, 2500);
    ASSERT_EQ(result.kind, BusyWait::Kind::changed);
    EXPECT_EQ(result.look->elements[1].value, "sent");
    EXPECT_EQ(result.text(), "changed");
    EXPECT_GE(elapsedMS(), 1000);
    EXPECT_LE(elapsedMS(), 1000 + 150 + 150) << "one confirming look that matches";
}

// No two looks agree after the first second, so the confirming look never matches. The limit of
// 300 ms after the first change keeps an animation from using up the whole bound.
TEST_F(WaitForChange, AScreenThatKeepsChangingEndsAbout300msAfterTheFirstChange) {
    desk.perceiver->script = [this](int n, double now) {
        return now - start < 1.0 ? screen("Inbox") : screen("Inbox", "frame " + std::to_string(n));
    };
    const auto result = wait(screen("Inbox"), 7000, 2500);
    ASSERT_EQ(result.kind, BusyWait::Kind::changed);
    const double firstChange = 1050;  // the first poll at or after one second
    EXPECT_GE(elapsedMS(), firstChange + 300);
    EXPECT_LT(elapsedMS(), firstChange + 300 + 150 + 1);
    EXPECT_EQ(result.look->elements[1].value, "frame " + std::to_string(desk.perceiver->looks())) << "the newest look";
}

TEST_F(WaitForChange, EndingOnTheStartingScreenIsNoChange) {
    // A flicker: changed for one look, then back to where it started.
    desk.perceiver->script = [](int n, double) { return n == 3 ? screen("Inbox", "flash") : screen("Inbox"); };
    // A change counts by where the screen ends up: the flash on the third look is gone again, so
    // the result carries no look that a caller could take for news.
    const auto result = wait(screen("Inbox"), 7000, 2500);
    EXPECT_EQ(result.kind, BusyWait::Kind::unchanged);
    EXPECT_EQ(result.look, nullptr);
}

// The wait begins in a window other than `home`. Home returns after 4000 ms, well past the 2500 ms
// of quiet time, so a wait that still obeyed the quiet time would miss it. If home never returns,
// the bound ends the wait.
TEST_F(WaitForChange, AwayFromHomeWaitsForHomeAndIgnoresTheQuietTime) {
    const std::string home = windowKey(screen("Inbox"));
    screenChangesAt(4.0, screen("Spotlight", "", 9), screen("Inbox", "sent"));
    const auto result = wait(screen("Spotlight", "", 9), 7000, 2500, home);
    ASSERT_EQ(result.kind, BusyWait::Kind::changed);
    EXPECT_EQ(result.look->windowTitle, "Inbox");
    EXPECT_GE(elapsedMS(), 4000);

    start = desk.clock.now();
    screenChangesAt(1e9, screen("Spotlight", "", 9), screen("Spotlight", "", 9));
    EXPECT_EQ(wait(screen("Spotlight", "", 9), 7000, 2500, home).kind, BusyWait::Kind::unchanged);
    EXPECT_NEAR(elapsedMS(), 7000, 1e-6);
}

TEST_F(WaitForChange, AChangeInAnotherWindowDoesNotEndTheWait) {
    const std::string home = windowKey(screen("Inbox"));
    screenChangesAt(1.0, screen("Inbox"), screen("Spotlight", "", 9));
    // The window that appears after one second is not home, so its difference is no answer to the
    // presses and the wait goes on to the full bound.
    EXPECT_EQ(wait(screen("Inbox"), 7000, 2500, home).kind, BusyWait::Kind::unchanged);
    EXPECT_NEAR(elapsedMS(), 7000, 1e-6) << "the quiet time stopped applying";
}

TEST_F(WaitForChange, AHoldEndsTheWait) {
    screenChangesAt(1e9, screen("Inbox"), screen("Inbox"));
    // Each look follows a pause, and the hold is noticed between the two: taken during the third
    // pause, it leaves the count at two looks.
    desk.sleeper.onPause = [this] {
        if (desk.sleeper.pauses.size() == 3) task->hold(desk.clock.now());
    };
    const auto result = wait(screen("Inbox"), 7000, 2500);
    EXPECT_EQ(result.kind, BusyWait::Kind::held);
    EXPECT_EQ(result.text(), "the person took over");
    EXPECT_EQ(desk.perceiver->looks(), 2u);
}

TEST_F(WaitForChange, ASealedTaskStops) {
    screenChangesAt(1e9, screen("Inbox"), screen("Inbox"));
    // Sealing the task during the second pause has to prevent the look that would follow, so one
    // look remains.
    desk.sleeper.onPause = [this] {
        if (desk.sleeper.pauses.size() == 2) (void)task->finish(TaskState::done, "", std::nullopt, 0, false);
    };
    EXPECT_EQ(wait(screen("Inbox"), 7000, 2500).kind, BusyWait::Kind::stopped);
    EXPECT_EQ(desk.perceiver->looks(), 1u);
}

TEST(WaitForChangeCancel, CancellingDuringAPauseStopsAtOnce) {
    ToviCore::ManualClock clock(50);
    auto task = TaskContext::make(
        {.text = "send it", .kind = "model", .t0 = clock.now(), .clock = clock, .sleeper = clock, .wall = clock});
    auto perceiver = std::make_shared<ScriptedPerceiver>(clock);
    perceiver->script = [](int, double) { return screen("Inbox"); };
    TurnServices real{.perceiver = perceiver, .clock = clock, .sleeper = clock};
    std::optional<BusyWait> result;
    std::thread waiter(
        [&] { result = waitForChange(real, task, {.first = shared(screen("Inbox")), .bound = 7000, .quiet = 2500}); });
    // Cancelling before the waiter sleeps would test another path, so the test blocks until one
    // sleeper is registered on the clock.
    ASSERT_TRUE(clock.waitForSleepers(1));
    task->token->cancel("stop");
    // The join has to come before `result` is read, because the waiter thread writes it without a
    // lock.
    waiter.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, BusyWait::Kind::stopped);
    EXPECT_EQ(result->text(), "stopped");
    EXPECT_EQ(clock.now(), 50) << "the pause was not waited out";
    EXPECT_EQ(perceiver->looks(), 0u);
}

}  // namespace
}  // namespace ToviAgent
