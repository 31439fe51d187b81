/*
 * Tests how model sessions are handed out, shared, rebuilt and closed, and how the engine checks a
 * look against the front app and marks it while the screen is watched. The session tests use a
 * fake back end whose gate can hold a build half done; calls that may block run on another thread,
 * and the fixture's clock shows when they sleep. A test that holds a build waits for the build or
 * the sleeper before its next step, since the order of the threads would otherwise be left to
 * chance.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviAgent/Engine/tests/ModelFakes.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using EngineTesting::FakeBackend;
using EngineTesting::FakePerceiver;

class ModelSessions : public AgentEngineTest {
protected:
    // With `open` false a build stops at the fake's gate until allow() lets it out. `backend` is
    // filled in before makeEngine is called, so the engine starts with the fake.
    void make(bool open = true, EngineSettings settings = noCeiling()) {
        fake = std::make_shared<FakeBackend>(open);
        backend = fake;
        engine = makeEngine(std::move(settings), threads.spawn());
    }
    // Lets every build out so that the engine's background work ends with the test.
    void TearDown() override {
        // The gate opens before the join: a build still held there would keep its thread alive and
        // joinAll() waiting. Without a call of make() there is no fake to open.
        if (fake) fake->allow(100);
        threads.joinAll();
    }
    // forTurn blocks while a build is held, so it runs on another thread and leaves the test free
    // to open the gate. The task is captured by value and lives as long as the call needs it.
    std::future<SessionBook::Grant> ask(std::shared_ptr<TaskContext> task = nullptr) {
        return ToviTesting::runAsync([this, task] { return engine->sessions().forTurn(task); });
    }
    // Needs a set error, since rethrowing a null exception_ptr is undefined. Only exceptions
    // derived from std::exception become text; another type goes on to the caller.
    static std::string errorText(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    std::shared_ptr<FakeBackend> fake;
    std::shared_ptr<AgentEngine> engine;
    EngineTesting::JoinedSpawn threads;
};

TEST_F(ModelSessions, TheFirstTurnOnASessionIsFreshTheNextReusesIt) {
    make();
    const auto first = engine->sessions().forTurn(nullptr);
    ASSERT_TRUE(first.session) << errorText(first.error);
    EXPECT_FALSE(first.reused);
    const auto second = engine->sessions().forTurn(nullptr);
    EXPECT_EQ(second.session, first.session);
    EXPECT_TRUE(second.reused);
    ASSERT_EQ(fake->configs().size(), 1u);
    const auto config = fake->configs()[0];
    ASSERT_EQ(config.tools.size(), 1u);
    EXPECT_EQ(config.tools[0].name, "computer");
    ASSERT_TRUE(config.compact);
    EXPECT_EQ(config.compact->toolName, "computer");
    EXPECT_EQ(config.effort, ToviCore::ReasoningEffort::low);
    EXPECT_EQ(config.maxOutputTokens, 1024);
    EXPECT_EQ(config.thinkingMaxOutputTokens, 4096);
    EXPECT_EQ(config.keepImages, 2);
    EXPECT_FALSE(config.answerSchema);
    EXPECT_FALSE(config.system.empty());
}

TEST_F(ModelSessions, AskersDuringOneBuildShareIt) {
    make(false);
    auto a = ask();
    // The first build must be under way before the second ask, and both askers asleep before the
    // gate opens. Otherwise the second could arrive after the build and prove only reuse, not
    // sharing.
    ASSERT_TRUE(fake->awaitEntered(1));
    auto b = ask();
    ASSERT_TRUE(clock.waitForSleepers(2));
    fake->allow();
    ASSERT_TRUE(ToviTesting::settles(a));
    ASSERT_TRUE(ToviTesting::settles(b));
    const auto first = a.get(), second = b.get();
    EXPECT_EQ(first.session, second.session);
    EXPECT_NE(first.reused, second.reused) << "one of them is the session's first turn";
    EXPECT_EQ(fake->entered(), 1);
}

struct KeyChange {
    std::string name;
    std::function<void(EngineSettings&)> change;
    bool rebuilds;
};

class SettingsBetweenTasks : public ModelSessions, public testing::WithParamInterface<KeyChange> {};

TEST_P(SettingsBetweenTasks, RebuildTheSessionOnlyWhenItsKeyChanged) {
    make();
    const auto first = engine->sessions().forTurn(nullptr);
    EngineSettings changed = engine->settings();
    GetParam().change(changed);
    engine->update(changed);
    const auto second = engine->sessions().forTurn(nullptr);
    // A rebuild must show in four places: another session, a grant that is not reused, a recap
    // owed and one close of the old session. With maxSeconds none of them may show.
    const bool rebuilt = second.session != first.session;
    EXPECT_EQ(rebuilt, GetParam().rebuilds);
    EXPECT_EQ(second.reused, !rebuilt);
    EXPECT_EQ(engine->sessions().needsRecap(), rebuilt) << "the used session was thrown away";
    EXPECT_EQ(fake->sessions()[0]->closes(), rebuilt ? 1 : 0);
}

// The first nine cases change something the session is keyed on. The last two, maxSeconds and
// writeMaxOutputTokens, are not in the key, so the session lives on.
INSTANTIATE_TEST_SUITE_P(
    Fields, SettingsBetweenTasks,
    testing::Values(KeyChange{"planAhead", [](EngineSettings& s) { s.planAhead = true; }, true},
                    KeyChange{"autonomy", [](EngineSettings& s) { s.autonomyLabel = "guide"; }, true},
                    KeyChange{"userName", [](EngineSettings& s) { s.userName = "Ann"; }, true},
                    KeyChange{"effort", [](EngineSettings& s) { s.effort = ToviCore::ReasoningEffort::high; }, true},
                    KeyChange{"maxOutputTokens", [](EngineSettings& s) { s.maxOutputTokens = 2048; }, true},
                    KeyChange{"thinkingTokens", [](EngineSettings& s) { s.thinkingMaxOutputTokens = 1; }, true},
                    KeyChange{"keepImages", [](EngineSettings& s) { s.keepImages = 5; }, true},
                    KeyChange{"pictures", [](EngineSettings& s) { s.observe.screenshot = false; }, true},
                    KeyChange{"seen", [](EngineSettings& s) { s.observe.seen = true; }, true},
                    KeyChange{"maxSeconds", [](EngineSettings& s) { s.maxSeconds = 60; }, false},
                    KeyChange{"writeTokens", [](EngineSettings& s) { s.writeMaxOutputTokens = 1; }, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ModelSessions, ABuildThatOutlivesItsGenerationIsClosedAndTriedAgainTwice) {
    make(false);
    auto waiting = ask();
    // One first try and two more make three builds. Each reset falls between a build's entry and
    // its release, so the finished session belongs to an older generation. allow() lets out one
    // build, and the next waits at the gate for its own reset.
    for (int build = 1; build <= 3; ++build) {
        ASSERT_TRUE(fake->awaitEntered(build));
        engine->resetConversation();  // a new generation while the session is made
        fake->allow();
    }
    ASSERT_TRUE(ToviTesting::settles(waiting));
    const auto grant = waiting.get();
    EXPECT_FALSE(grant.session);
    EXPECT_EQ(errorText(grant.error), "Could not start a model session.");
    EXPECT_TRUE(ToviTesting::eventually([&] {
        const auto made = fake->sessions();
        return made.size() == 3 && std::all_of(made.begin(), made.end(), [](const auto& s) { return s->closes() > 0; });
    })) << "every stale session is closed";
}

TEST_F(ModelSessions, AFailedBuildOfItsOwnIsReturnedAtOnce) {
    make();
    // The asker starts this build itself, so its failure is the answer: one build entered and no
    // second try.
    fake->failNext();
    const auto grant = engine->sessions().forTurn(nullptr);
    EXPECT_EQ(errorText(grant.error), "The model could not be reached.");
    EXPECT_EQ(fake->entered(), 1);
}

TEST_F(ModelSessions, AFailedBuildStartedAheadIsTriedAgain) {
    make(false);
    fake->failNext();
    engine->sessions().startBuild();
    ASSERT_TRUE(fake->awaitEntered(1));
    // The asker joins a build it did not start, and must be asleep on it before the gate opens.
    // allow(2) then lets out the failing build and the one made after it, hence two builds
    // entered.
    auto waiting = ask();
    ASSERT_TRUE(clock.waitForSleepers(1));
    fake->allow(2);
    ASSERT_TRUE(ToviTesting::settles(waiting));
    const auto grant = waiting.get();
    EXPECT_TRUE(grant.session);
    EXPECT_EQ(fake->entered(), 2);
}

TEST_F(ModelSessions, AWaitForABuildEndsWithTheTask) {
    make(false);
    auto task = engine->begin("t", "model");
    auto waiting = ask(task);
    ASSERT_TRUE(fake->awaitEntered(1));
    ASSERT_TRUE(clock.waitForSleepers(1));
    engine->stop();
    ASSERT_TRUE(ToviTesting::settles(waiting));
    EXPECT_FALSE(waiting.get().session);
    fake->allow();
    EXPECT_TRUE(ToviTesting::eventually([&] {
        const auto made = fake->sessions();
        return made.size() == 1 && made[0]->closes() == 1;
    })) << "the session nobody took is closed when it comes";
}

TEST_F(ModelSessions, AClaimWaitsForTheHolderToLetGo) {
    make();
    auto holder = engine->begin("one", "model");
    const auto session = engine->sessions().forTurn(holder).session;
    ASSERT_TRUE(engine->sessions().claim(holder, session));
    auto next = engine->begin("two", "reflex");  // another task of the same session
    auto claiming = ToviTesting::runAsync([&] { return engine->sessions().claim(next, session); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    engine->sessions().release(next);  // not the owner: nothing
    // The claimant is still asleep, which shows that release() checks its caller: only the
    // holder's release below ends the wait.
    EXPECT_EQ(clock.sleeperCount(), 1u);
    engine->sessions().release(holder);
    ASSERT_TRUE(ToviTesting::settles(claiming));
    const auto claim = claiming.get();
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->session, session);
    EXPECT_FALSE(claim->replaced);
}

TEST_F(ModelSessions, AHolderThatKeepsTheSessionLosesIt) {
    make();
    auto holder = engine->begin("one", "model");
    const auto session = engine->sessions().forTurn(holder).session;
    ASSERT_TRUE(engine->sessions().claim(holder, session));
    auto next = engine->begin("two", "reflex");
    auto claiming = ToviTesting::runAsync([&] { return engine->sessions().claim(next, session); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    // The whole wait passes on the test's clock, without a real delay. The claimant then gets a
    // new session instead of the held one, and the old one is closed although its holder never
    // released it.
    clock.advance(SessionBook::claimWaitSeconds);
    ASSERT_TRUE(ToviTesting::settles(claiming));
    const auto claim = claiming.get();
    ASSERT_TRUE(claim);
    EXPECT_NE(claim->session, session);
    EXPECT_TRUE(claim->replaced);
    EXPECT_EQ(fake->sessions()[0]->closes(), 1);
}

TEST_F(ModelSessions, AnEndedTaskClaimsNothing) {
    make();
    auto task = engine->begin("t", "model");
    const auto session = engine->sessions().forTurn(task).session;
    engine->stop();
    EXPECT_FALSE(engine->sessions().claim(task, session));
}

// `front` is what the front app callback answers, `look` the bundle of the look's app. Two missing
// values match, as equal ones do; a value on just one side does not.
struct FrontCase {
    std::optional<std::string> front;
    std::optional<std::string> look;
    bool matches;
};

class FrontApp : public AgentEngineTest, public testing::WithParamInterface<FrontCase> {};

TEST_P(FrontApp, MatchesTheLooksBundle) {
    auto engine = makeEngine(noCeiling());
    engine->setFrontmostBundleID([front = GetParam().front] { return front; });
    ToviCore::Observation look;
    if (GetParam().look) look.app = ToviCore::AppInfo{.name = "App", .bundleID = GetParam().look, .pid = 1};
    EXPECT_EQ(engine->appMatches(look), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrontApp,
                         testing::Values(FrontCase{"com.apple.Safari", "com.apple.Safari", true},
                                         FrontCase{"com.apple.Safari", "com.apple.mail", false},
                                         FrontCase{std::nullopt, std::nullopt, true},
                                         FrontCase{"com.apple.Safari", std::nullopt, false},
                                         FrontCase{std::nullopt, "com.apple.Safari", false}));

// No callback is set here, which differs from a callback that answers nothing: with that one, a
// look that has a bundle does not match.
TEST_F(AgentEngineTest, WithoutAFrontAppAnswerEveryLookMatches) {
    EXPECT_TRUE(makeEngine(noCeiling())->appMatches(ToviCore::Observation{}));
}

// Gives the fixed time 42 for a mark, so that a mark from this watch can be told from no mark.
// Changes and crops come back empty.
class CountingWatch : public ToviCore::ScreenWatch {
public:
    ToviCore::WatchMark mark() override { return {.time = 42}; }
    ToviCore::ScreenChanges changes(const ToviCore::WatchMark&) override { return {}; }
    std::optional<ToviCore::Screenshot> crop(const ToviCore::Rect&, const ToviCore::Observation&, double,
                                             const std::vector<ToviCore::Rect>&) override {
        return std::nullopt;
    }
};

TEST_F(AgentEngineTest, ALookIsMarkedOnlyWhileTheScreenIsWatched) {
    EngineSettings settings = noCeiling();
    auto engine = makeEngine(settings);
    engine->setWatch(std::make_shared<CountingWatch>());
    EXPECT_FALSE(engine->lookMark());
    // The watch stays set and only the setting changes: update() is enough for the same engine to
    // start marking.
    settings.watchScreen = true;
    engine->update(settings);
    EXPECT_EQ(engine->lookMark(), ToviCore::WatchMark{.time = 42});
}

}  // namespace
}  // namespace ToviAgent
