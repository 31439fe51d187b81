// The tracker of the app's own windows on the simulated desktop: what it
// sees of them, the bar and the main window moved out of the way before an
// action and the bar due back after it, the takeover frames around that,
// the wait for the window server, the real actuator clicking under the bar,
// and the tracker going away while its work is pending.
#include "ToviKit/LiveSystem/OwnWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

namespace P = ToviPlatform;
using ToviCore::Rect;
using ToviSim::WindowSpec;

// The bar spans x 500 to 940 and y 780 to 836, while the main window ends at y 650. The two never
// overlap, so a hit test at onBar, (520, 800), answers for the bar alone.
const P::Rect barFrame = P::makeRect(500, 780, 440, 56);
const P::Rect mainFrame = P::makeRect(200, 150, 700, 500);
const P::Rect cardFrame = P::makeRect(600, 300, 320, 200);
const ToviCore::Point onBar{520, 800};

// The key also serves as the window's title. That lets one string find the window in the
// simulation and be looked for among the element labels of a look.
WindowSpec panel(const std::string& key, P::Rect frame, P::AppWindowRole role) {
    WindowSpec spec = WindowSpec::make(key, frame, key);
    spec.subrole = "AXFloatingWindow";
    spec.layer = 3;
    spec.panel = true;
    spec.appRole = role;
    return spec;
}
WindowSpec bar() { return panel("own.bar", barFrame, P::AppWindowRole::bar); }
WindowSpec card() { return panel("own.card", cardFrame, P::AppWindowRole::readingCard); }
WindowSpec mainWindow() { return WindowSpec::make("Lanternfly", mainFrame, "own.main"); }

// The editor is frontmost, and its window covers x 100 to 1000 and y 100 to 750, which holds the
// main window's whole frame. Without another app's window here, ordering the main window back
// would have nothing to go behind.
ToviSim::Scene ownScene(std::vector<WindowSpec> own) {
    auto scene = ToviSim::Scene::standard();
    auto& editor = scene.addApp(ToviSim::AppSpec::make("TextEdit", "com.apple.TextEdit", "editor"));
    editor.frontmost = true;
    editor.addWindow(WindowSpec::make("Notes", P::makeRect(100, 100, 900, 650), "editor.notes"));
    scene.selfWindows = std::move(own);
    return scene;
}

// The simulation's own windows, counting the refreshes (each reads whether the app is hidden once).
class CountingAppWindows : public P::AppWindows {
public:
    explicit CountingAppWindows(std::shared_ptr<P::AppWindows> inner) : inner_(std::move(inner)) {}
    // Atomic because a refresh can run on a worker thread that has become the executor's, as in
    // onVirtualTime(), while the test thread holds the same object.
    std::atomic<int> refreshes{0};

    std::vector<P::AppWindow> windows() override { return inner_->windows(); }
    // The count hangs on this call alone. If a refresh came to ask for the hidden state twice, or
    // not at all, the exact refresh counts in the tests below would no longer hold.
    bool isHidden() override {
        ++refreshes;
        return inner_->isHidden();
    }
    bool orderOut(std::uint32_t number) override { return inner_->orderOut(number); }
    bool orderBack(std::uint32_t number) override { return inner_->orderBack(number); }
    std::shared_ptr<P::Watch> watch(P::RunLoop runLoop,
                                    std::function<void(const P::AppWindowsChange&)> handler) override {
        return inner_->watch(std::move(runLoop), std::move(handler));
    }

private:
    std::shared_ptr<P::AppWindows> inner_;
};

std::shared_ptr<const P::Desktop> withAppWindows(const ToviSim::SimDesktop& sim,
                                                 std::shared_ptr<P::AppWindows> appWindows) {
    // The wrapper goes into a copy of the desktop. The simulation's own desktop() still hands out
    // the plain windows, so a test can move a window there as an outside event.
    auto desktop = std::make_shared<P::Desktop>(*sim.desktop());
    desktop->appWindowsFacility = std::move(appWindows);
    return desktop;
}

template <class T>
std::shared_ptr<T> borrowed(T& value) {
    // The aliasing constructor with an empty owner gives a pointer that counts and deletes
    // nothing. The borrowed value must therefore outlive everything that was given the pointer.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &value);
}

// The bar's side: when it was told to step aside and that the action ended.
struct BarRecord {
    std::mutex lock;
    std::vector<double> stepAsides;
    std::vector<double> ended;
    std::function<void(double)> onEnded;

    // The callbacks hold `this`, so the record must outlive the tracker they are installed in.
    // cardShowing is copied in, and its answer stays the same for the life of the callbacks.
    OwnWindows::BarAside callbacks(bool cardShowing = false) {
        return {.stepAside =
                    [this](double now) {
                        std::lock_guard<std::mutex> guard(lock);
                        stepAsides.push_back(now);
                    },
                .actionEnded =
                    [this](double now) {
                        // The hook is copied under the lock and called after it is released. A
                        // hook that read asides() or ends() while the lock was held would
                        // deadlock, since the mutex is not recursive.
                        std::function<void(double)> also;
                        {
                            std::lock_guard<std::mutex> guard(lock);
                            ended.push_back(now);
                            also = onEnded;
                        }
                        if (also) also(now);
                    },
                .cardShowing = [cardShowing] { return cardShowing; }};
    }
    std::vector<double> asides() {
        std::lock_guard<std::mutex> guard(lock);
        return stepAsides;
    }
    std::vector<double> ends() {
        std::lock_guard<std::mutex> guard(lock);
        return ended;
    }
};

// The order of the members matters. Each is built from the ones above it, and they are destroyed
// in reverse, so the clock and the record are still there when the tracker goes.
struct Desk {
    // The clock starts at 100 and moves only when a test advances it, so the expected times below
    // read as 100 plus an offset.
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim;
    std::shared_ptr<CountingAppWindows> counting;
    P::ScopedDesktop scoped;
    std::shared_ptr<P::ManualMainExecutor> main = std::make_shared<P::ManualMainExecutor>();
    BarRecord record;
    std::shared_ptr<OwnWindows> own;

    explicit Desk(std::vector<WindowSpec> windows)
        : sim(clock, ownScene(std::move(windows))),
          counting(std::make_shared<CountingAppWindows>(sim.desktop()->appWindowsFacility)),
          scoped(withAppWindows(sim, counting)),
          own(OwnWindows::make({.main = main, .clock = borrowed(clock), .sleeper = borrowed(clock)})) {}
    ~Desk() {
        // Shutting down first ends the pending timers while the clock they wait on still exists. A
        // test may already have dropped the tracker, hence the null check.
        if (own) own->shutdown();
        own.reset();
    }

    [[nodiscard]] bool shown(const std::string& key) const { return sim.window(key)->onScreen; }
    [[nodiscard]] std::uint32_t number(const std::string& key) const { return sim.window(key)->number; }
    // Runs the jobs on the main executor once `count` are queued (timers post from their own threads).
    bool runOnce(std::size_t count) {
        // This wait is in real time, because a timer's thread still needs a moment to post after
        // the manual clock has moved. It asks for at least `count` jobs, and running until idle
        // then takes whatever else is queued.
        if (!ToviTesting::eventually([&] { return main->pendingCount() >= count; })) return false;
        main->runUntilIdle();
        return true;
    }
};

Rect core(const P::Rect& r) { return ToviAct::core(r); }

// Runs `f` on a thread of its own that is the main executor's, moving the
// clock on in 10 ms steps while that thread waits on it; the clock's
// reading when `f` returned.
template <class F>
double onVirtualTime(Desk& desk, F f) {
    std::promise<std::thread::id> started;
    auto thread = started.get_future();
    auto done = ToviTesting::runAsync([&] {
        started.set_value(std::this_thread::get_id());
        desk.main->runUntilIdle();  // this thread is main now
        f();
        return desk.clock.now();
    });
    const auto worker = thread.get();
    const auto until = std::chrono::steady_clock::now() + ToviTesting::kGuard;
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until) {
        // Time moves only while the worker sleeps on the clock. Advancing while it was still
        // computing would add steps it never waited for and spoil the measured time: a wait of
        // 0.05 s is five steps here.
        if (desk.clock.isWaiting(worker))
            desk.clock.advance(0.01);
        else
            std::this_thread::yield();
    }
    return done.get();
}

TEST(OwnWindows, IsNotMadeWithoutItsParts) {
    ToviCore::ManualClock clock;
    auto main = std::make_shared<P::ManualMainExecutor>();
    // The first call leaves out the sleeper and the second the main executor, so each missing part
    // has to be refused by itself.
    EXPECT_THROW((void)OwnWindows::make({.main = main, .clock = borrowed(clock)}), std::invalid_argument);
    EXPECT_THROW((void)OwnWindows::make({.clock = borrowed(clock), .sleeper = borrowed(clock)}), std::invalid_argument);
}

TEST(OwnWindows, StartSeesTheWindowsThatTakeClicksAndFollowsTheirChanges) {
    Desk desk({bar(), mainWindow()});
    EXPECT_TRUE(desk.own->frames().empty()) << "nothing before start";
    desk.own->start();
    EXPECT_EQ(desk.own->frames(), (std::vector<Rect>{core(barFrame), core(mainFrame)}));
    EXPECT_TRUE(desk.own->cardCanBeSeen());
    EXPECT_FALSE(desk.own->toviIsKey());
    // The bar is ordered out behind the tracker's back, so the tracker learns of it only through
    // its watch. That notice is a job on the main executor, and frames() stays as it was until the
    // job runs.
    ASSERT_TRUE(desk.sim.desktop()->appWindows().orderOut(desk.number("own.bar")));
    ASSERT_TRUE(desk.runOnce(1)) << "the change reaches the main executor";
    EXPECT_EQ(desk.own->frames(), std::vector<Rect>{core(mainFrame)});
}

TEST(OwnWindows, WhatThePersonCanSeeOfTheAppsWindows) {
    struct Case {
        std::string name;
        std::vector<WindowSpec> windows;
        bool hidden;
        bool cardCanBeSeen;
        std::size_t frames;
    };
    WindowSpec passThrough = bar();
    passThrough.ignoresMouse = true;
    WindowSpec minimized = mainWindow();
    minimized.minimized = true;
    WindowSpec faint = bar();
    faint.alpha = 0.01;
    // The two expected answers are independent. A reading card alone takes clicks and gives one
    // frame, yet does not count as a place to see a card; a faint bar counts as one but gives no
    // frame.
    const std::vector<Case> cases{
        {"the main window and the bar", {mainWindow(), bar()}, false, true, 2},
        {"the app hidden", {mainWindow(), bar()}, true, false, 0},
        {"only the reading card", {card()}, false, false, 1},
        {"only the bar", {bar()}, false, true, 1},
        {"a bar that lets clicks through", {passThrough}, false, false, 0},
        {"a bar too faint to click", {faint}, false, true, 0},
        {"a minimised main window", {minimized}, false, false, 0},
        {"no windows", {}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(c.windows);
        if (c.hidden) {
            // Hidden before start(), so the tracker's very first reading already has to take it
            // into account.
            ASSERT_TRUE(desk.sim.desktop()->workspace().hide(*desk.sim.pidOf("self")));
        }
        desk.own->start();
        EXPECT_EQ(desk.own->cardCanBeSeen(), c.cardCanBeSeen);
        EXPECT_EQ(desk.own->frames().size(), c.frames);
    }
}

TEST(OwnWindows, AWindowTakingTheKeysIsTold) {
    WindowSpec typedIn = bar();
    // This flag is the only difference from the plain bar, with which toviIsKey() is false after
    // start().
    typedIn.holdsKeyboard = true;
    Desk desk({typedIn});
    desk.own->start();
    EXPECT_TRUE(desk.own->toviIsKey());
}

TEST(OwnWindows, ClearOrdersTheBarOutAndTheMainWindowBack) {
    Desk desk({bar(), mainWindow()});
    desk.own->start();
    desk.own->setBarAside(desk.record.callbacks());
    // Called on the test's own thread, clear() has made its moves by the time it returns, so the
    // checks follow without running the executor.
    desk.own->clear();
    EXPECT_EQ(desk.record.asides(), std::vector<double>{100});
    EXPECT_FALSE(desk.shown("own.bar"));
    EXPECT_TRUE(desk.shown("own.main"));
    EXPECT_EQ(desk.sim.windowsFrontToBack().back().key, "own.main") << "behind the other apps' windows";
    // While the action goes on the aside is acting and has no time to come back. actionEnded() is
    // what sets backAt.
    EXPECT_EQ(desk.own->aside(),
              (TakeoverRules::Aside{.frames = {core(barFrame)}, .backAt = std::nullopt, .acting = true}));
    EXPECT_EQ(desk.own->frames(), std::vector<Rect>{core(mainFrame)});
}

TEST(OwnWindows, ClearWithNothingOrderedOutLeavesTheAsideAndRefreshesOnce) {
    struct Case {
        std::string name;
        std::optional<bool> cardShowing;  // none: no bar callbacks installed
    };
    for (const Case& c : std::vector<Case>{{"no bar callbacks", std::nullopt}, {"a card showing", true}}) {
        SCOPED_TRACE(c.name);
        Desk desk({bar(), mainWindow()});
        desk.own->start();
        if (c.cardShowing) desk.own->setBarAside(desk.record.callbacks(*c.cardShowing));
        // start() reads the windows too, so the count is taken as a difference from here.
        const int before = desk.counting->refreshes;
        desk.own->clear();
        // One refresh is clear()'s own. A notice about the main window's move would still be
        // queued, since nothing runs the executor before this check.
        EXPECT_EQ(desk.counting->refreshes - before, 1);
        EXPECT_EQ(desk.own->aside(), TakeoverRules::Aside{});
        EXPECT_TRUE(desk.shown("own.bar"));
        EXPECT_TRUE(desk.record.asides().empty());
        EXPECT_EQ(desk.sim.windowsFrontToBack().back().key, "own.main") << "the main window still goes back";
    }
}

TEST(OwnWindows, ForAMomentAfterTheActionAClickWhereTheBarWasIsTheApps) {
    Desk desk({bar(), mainWindow()});
    desk.own->start();
    desk.own->setBarAside(desk.record.callbacks());
    desk.own->clear();
    desk.own->actionEnded();
    // The bar is due back 0.6 s after the action ended: 100 + 0.6 = 100.6. Its old frame stays on
    // record until then.
    EXPECT_EQ(desk.own->aside(), (TakeoverRules::Aside{.frames = {core(barFrame)}, .backAt = 100.6, .acting = false}));
    // actionEnded() posts the call to the bar instead of making it, so the record is empty until
    // the executor runs.
    desk.main->runUntilIdle();
    EXPECT_EQ(desk.record.ends(), std::vector<double>{100});
    EXPECT_FALSE(TakeoverRules::inside(onBar, desk.own->takeoverFrames())) << "not yet due back";
    // At 100.7 the due time of 100.6 has passed and the place counts as the app's, although the
    // window is not back yet. At 101.0 that moment is over and the frame is dropped.
    desk.clock.advance(0.7);
    EXPECT_TRUE(TakeoverRules::inside(onBar, desk.own->takeoverFrames()));
    desk.clock.advance(0.3);
    EXPECT_FALSE(TakeoverRules::inside(onBar, desk.own->takeoverFrames()));
}

TEST(OwnWindows, TheFramesFollowTheBarBackAndASecondEndDoesNothing) {
    Desk desk({bar(), mainWindow()});
    desk.own->start();
    desk.own->setBarAside(desk.record.callbacks());
    desk.own->clear();
    // Emptying the queue here makes the pending count below mean only what actionEnded() posts.
    desk.main->runUntilIdle();  // the changes the moves made
    desk.own->actionEnded();
    desk.clock.advance(0.1);
    desk.own->actionEnded();
    EXPECT_EQ(desk.own->aside().backAt, 100.6) << "the second end changes nothing";
    EXPECT_EQ(desk.main->pendingCount(), 1u) << "the bar is told once";
    desk.sim.orderFrontOwnWindow("own.bar");  // the bar brings itself back
    desk.main->runUntilIdle();
    // Taken after the bar's return has been handled, so only the two timed refreshes are counted
    // from here on.
    const int before = desk.counting->refreshes;
    // The clock stood at 100.1, so this brings it to 100.65, which is 0.65 s after the first end.
    // The next step reaches 100.9.
    desk.clock.advance(0.55);
    ASSERT_TRUE(desk.runOnce(1));
    EXPECT_EQ(desk.counting->refreshes - before, 1) << "at 0.65 s";
    desk.clock.advance(0.25);
    ASSERT_TRUE(desk.runOnce(1));
    EXPECT_EQ(desk.counting->refreshes - before, 2) << "and at 0.9 s";
    desk.clock.advance(1);
    // Shutting down before the last count means no late timer thread can still post a refresh
    // after the check.
    desk.own->shutdown();  // every timer has fired or ended
    desk.main->runUntilIdle();
    EXPECT_EQ(desk.counting->refreshes - before, 2);
    EXPECT_EQ(desk.record.ends().size(), 1u);
}

TEST(OwnWindows, AnActionAimedWhereTheBarWasRenewsTheStepAside) {
    struct Case {
        double after;
        bool renewed;
    };
    // The bar is due back at 100.6. An action at 100.3 comes before that and renews the step
    // aside; one at exactly 100.6 is already too late, so the limit itself is excluded.
    for (const Case& c : std::vector<Case>{{0.3, true}, {0.6, false}, {0.9, false}}) {
        SCOPED_TRACE(c.after);
        Desk desk({bar(), mainWindow()});
        desk.own->start();
        desk.own->setBarAside(desk.record.callbacks());
        desk.own->clear();
        desk.own->actionEnded();
        desk.clock.advance(c.after);
        desk.own->actingAt({100, 100});  // not where the bar was
        EXPECT_EQ(desk.own->aside().backAt, 100.6);
        desk.own->actingAt(onBar);
        if (c.renewed) {
            // A renewal tells the bar again, with the new time, and puts the record back as
            // clear() left it: acting, with no time to return.
            EXPECT_EQ(desk.record.asides(), (std::vector<double>{100, 100 + c.after}));
            EXPECT_EQ(desk.own->aside(),
                      (TakeoverRules::Aside{.frames = {core(barFrame)}, .backAt = std::nullopt, .acting = true}));
        } else {
            EXPECT_EQ(desk.record.asides(), std::vector<double>{100});
            EXPECT_EQ(desk.own->aside().backAt, 100.6);
        }
    }
}

TEST(OwnWindows, ClearWaitsAWhileForTheWindowServer) {
    struct Case {
        double dropAfter;
        double waited;
        bool stillRefused;
    };
    // With no delay clear() does not wait at all, and with 0.05 s it waits just that long. With
    // 0.3 s it gives up after 0.15 s and returns with the bar's frame still listed.
    for (const Case& c : std::vector<Case>{{0, 0, false}, {0.05, 0.05, false}, {0.3, 0.15, true}}) {
        SCOPED_TRACE(c.dropAfter);
        Desk desk({bar(), mainWindow()});
        desk.own->start();
        desk.own->setBarAside(desk.record.callbacks());
        desk.sim.setOrderOutDelay(c.dropAfter);
        const double returned = onVirtualTime(desk, [&] { desk.own->clear(); });
        EXPECT_NEAR(returned - 100, c.waited, 1e-9);
        EXPECT_EQ(TakeoverRules::inside(onBar, desk.own->frames()), c.stillRefused);
    }
}

TEST(OwnWindows, ClearFromAnotherThreadHandsTheMovesToTheMainExecutor) {
    Desk desk({bar(), mainWindow()});
    desk.own->start();
    desk.own->setBarAside(desk.record.callbacks());
    // The thread gets its own shared pointer, so the tracker lives at least as long as the call.
    auto cleared = ToviTesting::runAsync([own = desk.own] { own->clear(); });
    // The clock stands still here, so the wait for the main executor cannot run out. The call
    // returns because this loop runs the jobs it hands over.
    while (cleared.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        desk.main->runUntilIdle();
        std::this_thread::yield();
    }
    cleared.get();
    EXPECT_FALSE(desk.shown("own.bar"));
    EXPECT_EQ(desk.record.asides(), std::vector<double>{100});
}

TEST(OwnWindows, GoingAwayWhileAClearWaitsAndRefreshesAreDue) {
    for (const bool shutDownFirst : {true, false}) {
        SCOPED_TRACE(shutDownFirst ? "shut down, then dropped" : "dropped");
        Desk desk({bar(), mainWindow()});
        desk.own->start();
        desk.own->setBarAside(desk.record.callbacks());
        desk.own->clear();
        desk.own->actionEnded();  // two refreshes due on their timers
        // A weak pointer shows when the tracker is really gone without helping to keep it alive.
        std::weak_ptr<OwnWindows> weak = desk.own;
        ToviAct::ActuatorSettings settings;
        // The bound functions stay in `settings` past the tracker's end. The expiry check below
        // therefore also proves that they do not own it.
        bindActuator(settings, desk.own);
        std::promise<std::thread::id> started;
        auto thread = started.get_future();
        auto cleared = ToviTesting::runAsync([&started, clear = settings.clearOwnWindows] {
            started.set_value(std::this_thread::get_id());
            clear();
        });
        const auto worker = thread.get();
        // The executor is left alone on purpose, so the worker stays parked on the clock in the
        // middle of its clear().
        ASSERT_TRUE(ToviTesting::eventually([&] { return desk.clock.isWaiting(worker); }))
            << "clear() waits for the main executor";
        if (shutDownFirst) desk.own->shutdown();
        desk.own.reset();
        if (!shutDownFirst) {
            // Without a shutdown, only the limit on waiting for the main executor can release the
            // worker. The default Parts supply that limit, so the test follows any change to it.
            desk.clock.advance(OwnWindows::Parts{}.mainWaitLimit);  // the wait gives up
        }
        ASSERT_TRUE(ToviTesting::settles(cleared)) << "clear() returns";
        // Checked with a wait, because the worker may hold the last strong reference for a moment
        // after the test has dropped its own.
        ASSERT_TRUE(ToviTesting::eventually([&] { return weak.expired(); }));
        const int before = desk.counting->refreshes;
        // One second takes the clock past both refresh times, 0.65 s and 0.9 s after the end, so
        // whatever would fire has done so.
        desk.clock.advance(1);
        desk.main->runUntilIdle();  // what was posted finds the tracker gone
        EXPECT_EQ(desk.counting->refreshes, before);
        EXPECT_TRUE(desk.shown("own.main"));
        // With the tracker gone the bound functions can still be called: two do nothing, and the
        // third gives no windows.
        settings.actingAt(onBar);
        settings.actionEnded();
        EXPECT_TRUE(settings.ownWindows().empty());
    }
}

// The real actuator clicking under the bar on the simulated desktop.
TEST(OwnWindowsActuator, AClickUnderTheBarOrdersItOutAndItComesBackAfter) {
    auto scene = ToviAct::Testing::pointerScene();
    // This bar covers x 200 to 500 and y 520 to 580, so the click at (300, 550) lands in the
    // middle of its place.
    scene.selfWindows.push_back(panel("own.bar", P::makeRect(200, 520, 300, 60), P::AppWindowRole::bar));
    ToviAct::Testing::ActDesk desk(scene);
    auto main = std::make_shared<P::ManualMainExecutor>();
    auto own = OwnWindows::make({.main = main, .clock = borrowed(desk.clock), .sleeper = borrowed(desk.clock)});
    own->start();
    ASSERT_EQ(own->frames(), (std::vector<Rect>{{200, 520, 300, 60}}));
    BarRecord record;
    // Stands in for the bar's own code, which brings its window back once it hears that the action
    // ended.
    record.onEnded = [&](double) { desk.sim->orderFrontOwnWindow("own.bar"); };
    own->setBarAside(record.callbacks());
    desk.actuator->updateSettings([&](ToviAct::ActuatorSettings& s) { bindActuator(s, own); });
    const auto look = desk.look();
    for (const auto& element : look.elements) EXPECT_NE(element.label, "own.bar") << "looks leave the bar out";
    bool barGoneDuringClick = false;
    const auto result = desk.onVirtualTime(
        [&] {
            main->runUntilIdle();  // the actuator's thread is the main executor's here, as in the command line
            auto r = desk.actuator->perform(ToviCore::Action::Click{ToviAct::Testing::pixelOf(look, 300, 550)}, &look,
                                            ToviCore::CancelToken::make());
            // Read before the executor runs again. The call that brings the bar back is still
            // queued, so the window shows the state in which the click was made.
            barGoneDuringClick = !desk.sim->window("own.bar")->onScreen;
            return r;
        },
        0.005);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "hid-events") << "real input: " << result.message;
    EXPECT_EQ(ToviAct::Testing::mouseEvents(*desk.sim),
              (std::vector<std::string>{"move@300,550", "down@300,550/1", "up@300,550/1", "move@720,450"}))
        << "the click went where the bar was";
    EXPECT_TRUE(barGoneDuringClick);
    // One entry: the bar is told to step aside once for the action, even though the click is aimed
    // at its own place.
    EXPECT_EQ(record.asides().size(), 1u);
    main->runUntilIdle();  // the bar is told the action ended
    EXPECT_EQ(record.ends().size(), 1u);
    EXPECT_TRUE(desk.sim->window("own.bar")->onScreen) << "the bar brought itself back";
    EXPECT_TRUE(own->aside().backAt.has_value());
    EXPECT_FALSE(own->aside().acting);
    own->shutdown();
}

}  // namespace
}  // namespace ToviKit
