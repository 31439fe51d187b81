/*
 * Checks when a task's first observation may be the look taken ahead by prepare, and when a fresh
 * one is needed. The perceiver numbers its looks from 1 as they come in, so id 1 means that the
 * early look was used and id 2 that it was dropped. Engine work runs on real threads while the
 * clock stands still; tests that need a look in flight hold the perceiver shut, wait until the
 * parties are asleep, and then let it go. The remaining tests cover how a look is recorded on its
 * task and how names on screen are collected.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviAgent/Engine/tests/ModelFakes.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using EngineTesting::FakeBackend;
using EngineTesting::FakePerceiver;

class FirstLook : public AgentEngineTest {
protected:
    // The members must be set before makeEngine, which passes them on. With looksOpen false each
    // look blocks inside observe until the test calls eye->allow.
    void make(bool looksOpen = true) {
        eye = std::make_shared<FakePerceiver>(looksOpen);
        backend = std::make_shared<FakeBackend>();
        perceiver = eye;
        engine = makeEngine(noCeiling(), threads.spawn());
    }
    void TearDown() override {
        // A look may still be blocked in observe on one of the threads; without these permits
        // joinAll would have to wait until the perceiver's own bound ran out. A test that never
        // called make has no eye.
        if (eye) eye->allow(100);
        threads.joinAll();
    }
    // Returns once the early look is stored in the engine, not merely started, so a later
    // clock.advance adds to the look's age in full.
    void prepared() {
        engine->prepare(false);
        ASSERT_TRUE(ToviTesting::eventually([&] { return engine->prepared().has_value(); }));
    }

    std::shared_ptr<FakePerceiver> eye;
    std::shared_ptr<AgentEngine> engine;
    EngineTesting::JoinedSpawn threads;
};

struct AgeCase {
    double seconds;
    bool reused;
};

class PreLookAges : public FirstLook, public testing::WithParamInterface<AgeCase> {};

// The limit is half a second and is itself excluded: at 0.499 s the first observation is look 1,
// at 0.5 s the early look is too old and the perceiver is asked again, giving look 2.
TEST_P(PreLookAges, AreReusedWhileYoungerThanTheLimit) {
    make();
    prepared();
    clock.advance(GetParam().seconds);
    auto task = engine->begin("t", "model");
    const auto first = engine->firstObservation(task);
    EXPECT_EQ(first.look->id, GetParam().reused ? 1u : 2u);
    EXPECT_EQ(first.ms, 0) << "the manual clock stands still during a fresh look too";
    EXPECT_FALSE(first.pictureReady);
    EXPECT_FALSE(engine->prepared()) << "taken whatever happens";
}

INSTANTIATE_TEST_SUITE_P(Ages, PreLookAges, testing::Values(AgeCase{0.499, true}, AgeCase{0.5, false}));

TEST_F(FirstLook, APreLookOfAnotherAppIsDropped) {
    make();
    prepared();
    // The fake perceiver puts no app on its looks, so the early look cannot match the app now
    // reported in front. The hook is set after prepared() and before firstObservation, which is
    // where the comparison shows.
    engine->setFrontmostBundleID([] { return std::optional<std::string>("com.apple.mail"); });
    auto task = engine->begin("t", "model");
    EXPECT_EQ(engine->firstObservation(task).look->id, 2u);
}

TEST_F(FirstLook, APreLookInFlightIsAwaited) {
    make(false);
    engine->prepare(false);
    // Makes sure that the early look is inside observe before time moves or the task begins;
    // otherwise the task could overtake it.
    ASSERT_TRUE(eye->awaitLooks(1));
    // Below the half-second limit, so age is no reason to drop the look.
    clock.advance(0.4);
    auto task = engine->begin("t", "model");
    auto first = ToviTesting::runAsync([&] { return engine->firstObservation(task); });
    // Letting the eye go before both are asleep could finish the early look first, and the test
    // would then cover reuse of a stored look instead of waiting for one in flight.
    ASSERT_TRUE(clock.waitForSleepers(2)) << "the pre-look's own finisher and the first look";
    eye->allow();
    ASSERT_TRUE(ToviTesting::settles(first));
    const auto look = first.get();
    EXPECT_EQ(look.look->id, 1u);
    EXPECT_DOUBLE_EQ(look.ms, 0);
    // One recorded request proves that the task took over the early look and did not start another
    // beside it.
    EXPECT_EQ(eye->options().size(), 1u);
}

TEST_F(FirstLook, APreLookInFlightOvertakenByAnActionIsDropped) {
    make(false);
    engine->prepare(false);
    ASSERT_TRUE(eye->awaitLooks(1));
    auto task = engine->begin("t", "model");
    auto first = ToviTesting::runAsync([&] { return engine->firstObservation(task); });
    ASSERT_TRUE(clock.waitForSleepers(2));
    // The action comes while the early look is still held, so that look may show the screen as it
    // was before the action and cannot be used.
    engine->markAction();
    // Two permits: one frees the early look, the other the fresh look that replaces it. With a
    // single permit the second would stay blocked.
    eye->allow(2);
    ASSERT_TRUE(ToviTesting::settles(first));
    EXPECT_EQ(first.get().look->id, 2u);
}

TEST_F(FirstLook, AFreshLookSaysWhetherThePictureWasRead) {
    make();
    EngineSettings settings = noCeiling();
    // The setting alone is not enough: no session exists here, so pictureReady stays false.
    settings.observe.seen = true;
    engine->update(settings);
    auto task = engine->begin("t", "model");
    const auto first = engine->firstObservation(task);
    EXPECT_FALSE(first.pictureReady) << "only a compact session's looks read the picture";
    EXPECT_EQ(eye->options().size(), 1u);
}

TEST(ShowingALook, MakesItCurrentAndShown) {
    ToviCore::ManualClock clock;
    auto task = EngineTesting::makeTask(clock);
    auto look = std::make_shared<const ToviCore::Observation>(ToviTesting::look({.id = 7}));
    AgentEngine::show(look, *task, ToviCore::WatchMark{.time = 3});
    EXPECT_EQ(task->current(), look);
    EXPECT_EQ(task->shown(), look);
    // The marks are plain fields read directly, so the task's lock is held for them.
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_EQ(task->currentMark, ToviCore::WatchMark{.time = 3});
    EXPECT_EQ(task->shownMark, ToviCore::WatchMark{.time = 3});
}

// Names come from the Dock first, then other running apps, then windows in order, then tabs.
// Safari is listed once although it is in both app lists, and Mail's windows do not add Mail
// again. The untitled Notes window gives only its app's name. Both Inbox windows stay, since they
// are different places, w1 and w3. Tab 5 has no label and element 6 is a button, so neither gives
// a name. Double quotes inside a label become single ones.
TEST(SoundAlikeNames, ListTheDockRunningAppsWindowsAndTabs) {
    ToviCore::Observation look =
        ToviTesting::look({.elements = {ToviTesting::element({.id = 4, .role = "tab", .label = "Inbox \"new\""}),
                                        ToviTesting::element({.id = 5, .role = "tab"}),
                                        ToviTesting::element({.id = 6, .role = "button", .label = "Send"})},
                           .windows = {ToviTesting::window({.number = 1, .app = "Mail", .title = "Inbox"}),
                                       ToviTesting::window({.number = 2, .app = "Notes"}),
                                       ToviTesting::window({.number = 3, .app = "Mail", .title = "Inbox"})}});
    look.dock = {"Mail", "Safari"};
    look.otherApps = {"Safari", "Music"};
    using Name = SoundAlike::Name;
    EXPECT_EQ(AgentEngine::soundAlikeNames(look),
              (std::vector<Name>{{"Mail", "Dock", false},
                                 {"Safari", "Dock", false},
                                 {"Music", "running", false},
                                 {"Inbox", "Mail window w1 \"Inbox\"", true},
                                 {"Notes", "running", false},
                                 {"Inbox", "Mail window w3 \"Inbox\"", true},
                                 {"Inbox 'new'", "tab [4] \"Inbox 'new'\"", true}}));
}

// Of 40 Dock names 30 are taken, and of 15 other apps 12, which makes 42. Index 29 is thus the
// last Dock name, and index 41 is other app number 41 - 30 = 11, counted from 0.
TEST(SoundAlikeNames, TakeAtMostThirtyDockNames) {
    ToviCore::Observation look;
    for (int i = 0; i < 40; ++i) look.dock.push_back("App " + std::to_string(i));
    for (int i = 0; i < 15; ++i) look.otherApps.push_back("Other " + std::to_string(i));
    const auto names = AgentEngine::soundAlikeNames(look);
    EXPECT_EQ(names.size(), 42u);
    EXPECT_EQ(names[29].text, "App 29");
    EXPECT_EQ(names[41].text, "Other 11");
}

}  // namespace
}  // namespace ToviAgent
