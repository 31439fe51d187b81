/*
 * Tests the work done ahead of a task: prepare() takes a look at the screen, gets a session built
 * and keeps the back end warm, in the background. The fake perceiver's gate can hold looks in
 * flight, while the fake back end lets builds straight through. Spacing rules run on the fixture's
 * clock, so tests step it by hand and then wait for the expected state. Looks are told apart by
 * id, which is 2 for a test's second look.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviAgent/Engine/tests/ModelFakes.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using EngineTesting::FakeBackend;
using EngineTesting::FakePerceiver;

class PreLook : public AgentEngineTest {
protected:
    // Looks wait at the perceiver's gate when `looksOpen` is false; builds pass at once. Back end
    // and perceiver are both in place before makeEngine is called.
    void make(bool looksOpen = true, bool compact = false, EngineSettings settings = noCeiling()) {
        fake = std::make_shared<FakeBackend>(true, compact);
        eye = std::make_shared<FakePerceiver>(looksOpen);
        backend = fake;
        perceiver = eye;
        engine = makeEngine(std::move(settings), threads.spawn());
    }
    // Lets every look and build out so that the engine's background work ends with the test.
    void TearDown() override {
        if (fake) fake->allow(100);
        if (eye) eye->allow(100);
        threads.joinAll();
    }
    [[nodiscard]] bool awaitPrepared() {
        return ToviTesting::eventually([&] { return engine->prepared().has_value(); });
    }
    // Waits until the background work of the last prepare has settled.
    [[nodiscard]] bool awaitSession() {
        return ToviTesting::eventually([&] { return !fake->sessions().empty(); });
    }

    std::shared_ptr<FakeBackend> fake;
    std::shared_ptr<FakePerceiver> eye;
    std::shared_ptr<AgentEngine> engine;
    EngineTesting::JoinedSpawn threads;
};

TEST_F(PreLook, NothingIsPreparedWhileATaskRuns) {
    make();
    engine->begin("t", "model");
    engine->prepare();
    EXPECT_TRUE(eye->options().empty());
    EXPECT_EQ(fake->entered(), 0);
    EXPECT_EQ(fake->warms(), 0);
}

TEST_F(PreLook, LooksAreSpacedAndOneIsInFlightAtATime) {
    make(false);
    engine->prepare();
    ASSERT_TRUE(eye->awaitLooks(1));
    clock.advance(0.1);
    engine->prepare();
    clock.advance(0.2);
    engine->prepare();  // 300 ms after the first, which is still in flight
    // The gap between looks has passed, but the first one still holds the place. Its result is
    // dated 1000, when it started, though the clock reads 1000.3 by the time it is let out.
    EXPECT_EQ(eye->options().size(), 1u);
    eye->allow();
    ASSERT_TRUE(awaitPrepared());
    EXPECT_DOUBLE_EQ(engine->prepared()->at, 1000) << "the time the look was started";
    engine->prepare();
    ASSERT_TRUE(eye->awaitLooks(2));
    clock.advance(2);
    engine->prepare();  // the second is stuck for two seconds: a third may start
    ASSERT_TRUE(eye->awaitLooks(3));
    eye->allow(2);
}

TEST_F(PreLook, ALookFinishedAfterAnActionIsThrownAway) {
    make(false);
    engine->prepare();
    ASSERT_TRUE(eye->awaitLooks(1));
    // The action comes while the look is held, so the look may show the screen from before it. It
    // is dropped when it arrives, and id 2 below proves that the second look was kept.
    engine->markAction();
    eye->allow();
    ASSERT_TRUE(awaitSession());
    clock.advance(0.25);
    engine->prepare();  // the next one is kept
    ASSERT_TRUE(eye->awaitLooks(2));
    eye->allow();
    ASSERT_TRUE(awaitPrepared());
    EXPECT_EQ(engine->prepared()->obs->id, 2u);
}

TEST_F(PreLook, TurningPreLooksOffDropsTheOneKept) {
    make();
    engine->prepare();
    ASSERT_TRUE(awaitPrepared());
    EngineSettings settings = engine->settings();
    settings.prepareScreen = false;
    engine->update(settings);
    EXPECT_FALSE(engine->prepared());
    engine->prepare();
    EXPECT_EQ(eye->options().size(), 1u) << "no more looks ahead";
}

// `policy` and `seenAllowed` go into the settings; `screenshot` and `seen` are the options
// expected once a compact session exists. Under automatic the screenshot is dropped and `seen` is
// on only if allowed; under always the screenshot stays.
struct PictureCase {
    ScreenshotPolicy policy;
    bool seenAllowed;
    bool screenshot;
    bool seen;
};

class CompactSession : public PreLook, public testing::WithParamInterface<PictureCase> {};

TEST_P(CompactSession, ShapesTheLooksThatFollow) {
    EngineSettings settings = noCeiling();
    settings.screenshots = GetParam().policy;
    settings.observe.seen = GetParam().seenAllowed;
    make(true, true, settings);
    EXPECT_TRUE(engine->lookOptions().screenshot) << "before any session";
    EXPECT_FALSE(engine->lookOptions().seen);
    engine->prepare();
    ASSERT_TRUE(ToviTesting::eventually([&] {
        return engine->lookOptions().screenshot == GetParam().screenshot &&
               engine->lookOptions().seen == GetParam().seen;
    }));
}

INSTANTIATE_TEST_SUITE_P(Policies, CompactSession,
                         testing::Values(PictureCase{ScreenshotPolicy::automatic, true, false, true},
                                         PictureCase{ScreenshotPolicy::automatic, false, false, false},
                                         PictureCase{ScreenshotPolicy::always, true, true, true}));

TEST_F(PreLook, TheScreenGoesAheadToACompactSessionOncePerScreen) {
    make(true, true);
    engine->prepare();
    ASSERT_TRUE(awaitSession());
    const auto session = fake->sessions()[0];
    ASSERT_TRUE(ToviTesting::eventually([&] { return session->sentAhead().size() == 1; }));
    EXPECT_TRUE(session->sentAhead()[0].starts_with("<screen>\n")) << session->sentAhead()[0];
    // Waiting for the exact id lets each look finish before the next step. A prepare made too
    // early would find a look in flight and start none.
    const auto preparedLook = [&](std::uint64_t id) {
        return ToviTesting::eventually([&] { return engine->prepared() && engine->prepared()->obs->id == id; });
    };
    clock.advance(0.25);
    engine->prepare();  // the same screen
    ASSERT_TRUE(preparedLook(2));
    eye->setTitle("Other");
    clock.advance(0.25);
    engine->prepare(false);  // a new screen, but not to be sent
    ASSERT_TRUE(preparedLook(3));
    clock.advance(0.25);
    // Look 4 shows the same screen as look 3, yet it is sent: what counts is the last screen sent,
    // not the last one looked at. Look 2 matched look 1 and added nothing, so the total is 2.
    engine->prepare();
    ASSERT_TRUE(preparedLook(4));
    ASSERT_TRUE(ToviTesting::eventually([&] { return session->sentAhead().size() == 2; }));
    EXPECT_NE(session->sentAhead()[1], session->sentAhead()[0]);
}

TEST_F(PreLook, TheBackEndIsWarmedAtMostEveryFiveSeconds) {
    make();
    engine->prepare();
    ASSERT_TRUE(awaitSession());
    ASSERT_TRUE(engine->sessions().forTurn(nullptr).session);
    // The build's own warm runs on a job of its own: counted once it is done.
    ASSERT_TRUE(ToviTesting::eventually([&] { return fake->warms() == 1; }));
    const int warmed = fake->warms();
    // Counted from the first warm, the prepare at 4.9 s comes too early and the one at 5.0 s is
    // due, so the two calls together add one warm.
    clock.advance(4.9);
    engine->prepare();
    clock.advance(0.1);
    engine->prepare();
    ASSERT_TRUE(ToviTesting::eventually([&] { return fake->warms() == warmed + 1; }));
}

TEST_F(PreLook, ANewBackEndIsToldTheConversationAResetIsNot) {
    make();
    auto task = engine->begin("first", "model", [](TaskContext& t) { t.modelTurnStarted = true; });
    ASSERT_TRUE(engine->sessions().forTurn(task).session);
    engine->end(task, TaskState::done, "Done.", std::nullopt, false);
    // `fake` still points to the old back end after the swap, so its first session is the one that
    // must be closed. The new back end knows nothing of the conversation, hence the recap; a reset
    // clears the recent tasks and leaves nothing to retell.
    engine->swap(std::make_shared<FakeBackend>());
    EXPECT_TRUE(engine->sessions().needsRecap());
    EXPECT_EQ(engine->recent().size(), 1u) << "a swap keeps the recent tasks";
    EXPECT_EQ(fake->sessions()[0]->closes(), 1);
    engine->resetConversation();
    EXPECT_FALSE(engine->sessions().needsRecap());
    EXPECT_TRUE(engine->recent().empty());
    EXPECT_FALSE(engine->isAwaitingAnswer());
}

TEST_F(PreLook, AResetStopsTheRunningTask) {
    make();
    auto task = engine->begin("t", "model");
    // The steer is pending for the running task, and the reset must drop it together with the
    // task.
    engine->steer("more");
    engine->resetConversation();
    EXPECT_EQ(recordOf(task).state, TaskState::stopped);
    EXPECT_TRUE(engine->pendingSteer().empty());
}

}  // namespace
}  // namespace ToviAgent
