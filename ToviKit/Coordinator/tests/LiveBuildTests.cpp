#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "ToviAct/Apps/AppIndex.h"
#include "ToviKit/Backends/DemoBackend.h"
#include "ToviKit/Coordinator/EngineEvents.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/VoicePipeline/VocabularyFeed.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveRound;

TEST(CoordinatorLive, BuildsStoresAsTheAppKeepsThem) {
    LiveRound round(nullptr);
    auto* system = round.coordinator->system();
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->auditLog()->includeText());
    EXPECT_EQ(system->auditLog()->maxBytes(), 5 * 1024 * 1024);
    EXPECT_EQ(system->historyStore()->cap(), 500);
    EXPECT_FALSE(round.coordinator->started()) << "nothing runs before start()";
}

// Twice in one process: each round starts, runs a task and shuts down, and
// nothing of the first (hot keys, stores, jobs) is left for the second.
TEST(CoordinatorLive, StartATaskAndShutdownTwiceInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto script = libraryScript("settings", "set the output volume to 80");
        ASSERT_TRUE(script);
        LiveRound live(scriptedModel(*script));
        live.coordinator->start();
        live.main.runUntilIdle();
        EXPECT_TRUE(live.coordinator->started());
        EXPECT_TRUE(live.model->shortcutProblems.get().empty()) << "the hot keys are free again";

        const auto record = live.ask("set the output volume to 80");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->state, ToviAgent::TaskState::done);
        live.coordinator->shutdown();
        EXPECT_EQ(live.coordinator->jobsInFlight(), 0u);
        const auto kept = live.coordinator->system()->historyStore()->list();
        ASSERT_EQ(kept.size(), 1u) << "only this round's task";
        EXPECT_EQ(kept.front().text, "set the output volume to 80");
    }
}

// A model of its own answers only the request it is for; the chosen model
// answers the rest, before and after it, and again after a choice made in
// the meantime.
TEST(CoordinatorLive, EachRequestGetsTheModelItShould) {
    const std::string scripted = "what is 12 times 7";
    int played = 0;
    LiveRound round(
        CoordinatorTesting::modelPlaying("scene: calculator\nrequest: anything\n"
                                         "reply: The chosen model, first.\n"
                                         "reply: The chosen model, second.\n"),
        {}, "calculator", nullptr, [&](Coordinator::LiveSetup& setup) {
            setup.requestModel = [&](const std::string& request) -> std::shared_ptr<ToviCore::ModelBackend> {
                if (request != scripted) return nullptr;
                ++played;
                return scriptedModel(*libraryScript("calculator", scripted));
            };
        });
    struct Turn {
        std::string request;
        std::string reply;
        std::size_t steps;
    };
    const std::vector<Turn> turns{
        {"what can you do here", "The chosen model, first.", 0},
        {scripted, "12 times 7 is 84.", 5},
        {"and now", "The chosen model, second.", 0},
        {scripted, "12 times 7 is 84.", 5},
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.request);
        const auto record = round.ask(turn.request);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->reply, turn.reply);
        EXPECT_EQ(record->steps.size(), turn.steps);
    }
    EXPECT_EQ(played, 2);
}

// With the own model server chosen and off, a typed request says so where
// it was asked before any wait for the server is over.
TEST(CoordinatorLive, ARequestTheServerCannotTakeSaysSoAtOnce) {
    LiveRound round(nullptr, {}, "settings", nullptr, [](Coordinator::LiveSetup& setup) {
        setup.settings->provider = ToviUI::UIProvider::selfHosted;
        setup.settings->baseURL = std::string(ToviUI::UIModelSettings::toviServerURL);
        setup.settings->model = std::string(ToviUI::UIModelSettings::toviServerModel);
    });
    round.coordinator->start();
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return round.model->modelServer().asDown() != nullptr;
    })) << "the server is known to be off";
    round.model->notice.set(std::nullopt);
    round.model->dismissMessage();
    const double asked = round.time.now();
    (void)round.coordinator->handle("summarise this page", Coordinator::Source::typed);
    round.main.runUntilIdle();
    ASSERT_TRUE(round.model->notice()) << "said at once";
    EXPECT_TRUE(round.model->notice()->starts_with("Lanternfly's model server is off")) << *round.model->notice();
    ASSERT_TRUE(round.model->message());
    EXPECT_EQ(round.model->message()->text, *round.model->notice());
    EXPECT_LT(round.time.now() - asked, 1.0);
}

// From the start the window shows the model that answers, not the own
// server it would guess before any choice.
TEST(CoordinatorLive, TheWindowShowsTheModelInEffect) {
    LiveRound round(CoordinatorTesting::modelPlaying("scene: settings\nrequest: anything\nreply: Hi.\n"));
    ASSERT_EQ(round.model->modelSettings().provider, ToviUI::UIProvider::selfHosted) << "the window's first guess";
    round.coordinator->start();
    round.main.runUntilIdle();
    EXPECT_EQ(round.model->modelSettings().provider, ToviUI::UIProvider::demo);
    EXPECT_EQ(round.model->modelLabel(), round.coordinator->models().backend()->label());
    EXPECT_FALSE(round.model->modelLabel().empty());
}

TEST(CoordinatorLive, ThePracticeActionRunsALessonAndSaysHowItWent) {
    LiveRound round(nullptr);
    std::optional<bool> passed;
    round.model->actions.get().practice("Hello from the practice.", true, [&](bool ok) { passed = ok; });
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return passed.has_value();
    }));
    EXPECT_TRUE(*passed);
    EXPECT_TRUE(round.model->tasks().empty()) << "a practice is no task of the person's";
}

// The coordinator shut down and let go while a task is at each phase, the
// question to the person included (answered by the shutdown): it returns
// once nothing it started runs, and no event comes after it is gone.
TEST(CoordinatorLive, DestroyedAtEachPhaseOfATask) {
    const std::string request = "write an email to ana@example.com saying the report is ready";
    const auto script = libraryScript("mail", request);
    ASSERT_TRUE(script);
    using ToviAgent::Phase;
    for (const Phase at : {Phase::observing, Phase::thinking, Phase::acting, Phase::settling, Phase::waitingForUser}) {
        SCOPED_TRACE(ToviAgent::rawValue(at));
        std::atomic<bool> reached{false};
        std::atomic<bool> gone{false};
        std::atomic<int> lateEvents{0};
        auto round = std::make_unique<LiveRound>(
            scriptedModel(*script),
            [&](const ToviAgent::AgentEvent& event) {
                if (gone) ++lateEvents;
                if (const auto* p = std::get_if<ToviAgent::AgentEvent::PhaseChanged>(&event.value); p && p->phase == at)
                    reached = true;
            },
            "mail");
        round->coordinator->start();  // the screen's frames run meanwhile
        (void)round->coordinator->handle(request, Coordinator::Source::typed);
        ASSERT_TRUE(ToviTesting::eventually([&] {
            round->main.runUntilIdle();
            return reached.load();
        })) << "the task never got there";
        round->coordinator->shutdown();
        EXPECT_EQ(round->coordinator->jobsInFlight(), 0u);
        round->coordinator.reset();
        gone = true;
        round.reset();
        EXPECT_EQ(lateEvents.load(), 0) << "an event came after the coordinator was gone";
    }
}

using ToviPlatform::SessionNotice;

// Runs the main thread until the coordinator's away sentence is `expected`.
bool awayBecomes(LiveRound& round, const std::optional<std::string>& expected) {
    return ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return round.coordinator->machine().screenUnavailable() == expected;
    });
}

TEST(CoordinatorLive, AScreenAwayRefusesNewTasksAndComingBackOnlyClearsTheSentence) {
    LiveRound round(nullptr);
    round.coordinator->start();
    round.main.runUntilIdle();
    const struct {
        SessionNotice away;
        const char* sentence;
    } aways[] = {
        {SessionNotice::screenLocked, "Stopped: the screen locked."},
        {SessionNotice::screensDidSleep, "Stopped: the display went to sleep."},
        {SessionNotice::sessionDidResignActive, "Stopped: the session was switched away."},
        {SessionNotice::willSleep, "Stopped: the Mac went to sleep."},
    };
    const std::function<void()> backs[] = {
        [&] { round.sim.postSessionNotice(SessionNotice::screenUnlocked); },
        [&] { round.sim.postSessionNotice(SessionNotice::screensDidWake); },
        [&] { round.sim.postSessionNotice(SessionNotice::sessionDidBecomeActive); },
        [&] { round.sim.wakeFromSleep(600); },
    };
    for (std::size_t i = 0; i < std::size(aways); ++i) {
        SCOPED_TRACE(aways[i].sentence);
        round.sim.postSessionNotice(aways[i].away);
        ASSERT_TRUE(awayBecomes(round, std::string(aways[i].sentence)));
        EXPECT_FALSE(round.model->message()) << "nothing ran, so nothing is said";
        const auto outcome = round.coordinator->handle("set the output volume to 80", Coordinator::Source::typed);
        const auto* blocked = std::get_if<Coordinator::Outcome::Blocked>(&outcome.value);
        ASSERT_NE(blocked, nullptr);
        EXPECT_EQ(blocked->sentence, ToviPlatform::Text::replacingAll(aways[i].sentence, "Stopped: ", "Not now: "));
        backs[i]();
        ASSERT_TRUE(awayBecomes(round, std::nullopt));
        EXPECT_TRUE(round.model->tasks().empty()) << "coming back starts nothing";
    }
    round.coordinator->shutdown();
    round.sim.postSessionNotice(SessionNotice::screenLocked);
    round.main.runUntilIdle();
    EXPECT_EQ(round.coordinator->machine().screenUnavailable(), std::nullopt) << "nothing is heard after shutdown";
}

TEST(CoordinatorLive, TheScreenLockingStopsTheRunningTaskInItsWords) {
    const std::string request = "write an email to ana@example.com saying the report is ready";
    const auto script = libraryScript("mail", request);
    ASSERT_TRUE(script);
    std::atomic<bool> asking{false};
    LiveRound round(
        scriptedModel(*script),
        [&](const ToviAgent::AgentEvent& event) {
            if (const auto* p = std::get_if<ToviAgent::AgentEvent::PhaseChanged>(&event.value);
                p && p->phase == ToviAgent::Phase::waitingForUser)
                asking = true;
        },
        "mail");
    round.coordinator->start();
    (void)round.coordinator->handle(request, Coordinator::Source::typed);
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return asking.load();
    }));
    // Locked from elsewhere: the person's own lock chord would also be a takeover.
    round.sim.postSessionNotice(SessionNotice::screenLocked);
    const auto record = round.taskReturned();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, ToviAgent::TaskState::stopped);
    EXPECT_EQ(round.coordinator->machine().screenUnavailable(), "Stopped: the screen locked.");
    ASSERT_TRUE(round.model->message());
    EXPECT_EQ(round.model->message()->text, "Stopped: the screen locked.");
}

// The running system's speech listener on the simulated microphone: it
// listens when a listen mode is chosen and lets go when listening ends.
TEST(CoordinatorLive, TheSpeechListenerFollowsTheListenMode) {
    LiveRound live(nullptr);
    live.coordinator->start();
    live.main.runUntilIdle();
    live.model->actions.get().setListenMode(ToviUI::UIListenMode::continuous);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        live.main.runUntilIdle();
        return live.model->listener.get().isListening();
    })) << "the listener listens";
    live.model->actions.get().setListenMode(ToviUI::UIListenMode::off);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        live.main.runUntilIdle();
        return live.model->listener.get().isOff();
    })) << "and lets go";
}

// The screen's frames start with a task's first look, not with the
// coordinator nor with a quick command that takes no look, and run until
// shutdown.
TEST(CoordinatorLive, TheScreensFramesRunFromATasksFirstLookUntilShutdown) {
    const auto script = libraryScript("settings", "set the output volume to 80");
    ASSERT_TRUE(script);
    LiveRound round(scriptedModel(*script));
    const auto frames = round.coordinator->system()->perceiver().frames();
    round.coordinator->start();
    round.main.runUntilIdle();
    EXPECT_FALSE(frames->isRunning()) << "nothing runs at start()";
    const auto quick = round.ask("volume up");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->kind, "reflex");
    EXPECT_EQ(quick->timings.observeMS, 0) << "a quick command that takes no look";
    EXPECT_FALSE(frames->isRunning()) << "a command that takes no look starts no frames";
    const auto looked = round.ask("set the output volume to 80");
    ASSERT_TRUE(looked);
    EXPECT_EQ(looked->state, ToviAgent::TaskState::done);
    EXPECT_TRUE(frames->isRunning()) << "the task's first look starts them";
    round.coordinator->shutdown();
    EXPECT_FALSE(frames->isRunning());
    round.coordinator->machine().refreshPermissions();
    round.main.runUntilIdle();
    EXPECT_FALSE(frames->isRunning()) << "nothing starts them after shutdown";
}

// Not allowed to record the screen at a task's first look, the frames
// begin once the person allows it.
TEST(CoordinatorLive, ScreenRecordingAllowedWhileRunningStartsTheFrames) {
    const auto script = libraryScript("settings", "set the output volume to 80");
    ASSERT_TRUE(script);
    LiveRound round(scriptedModel(*script));
    ToviSim::PermissionsSpec denied;
    denied.screenCapture = false;
    round.sim.setPermissions(denied);
    round.coordinator->start();
    auto& perceiver = round.coordinator->system()->perceiver();
    const auto frames = perceiver.frames();
    ASSERT_TRUE(round.ask("set the output volume to 80"));
    // Started: it watches the app in front, but no frames come.
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return perceiver.treeWatcher().current().pid != 0;
    }));
    EXPECT_FALSE(frames->isRunning());
    round.sim.setPermissions({});
    round.coordinator->machine().refreshPermissions();  // as the poll does
    EXPECT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return frames->isRunning();
    }));
}

// With the screen watched, the model hears after a step what changed since
// its last look, a reliable report once the task has first looked.
TEST(CoordinatorLive, TheWatchedScreenTellsTheModelWhatChangedAfterAStep) {
    const auto read = readScript(
        "scene: editor\nrequest: add a line\ncomputer:\n"
        "  {\"do\":\"key\",\"keys\":\"cmd+down\"}\n"
        "  {\"do\":\"type\",\"text\":\"\\nSigned off by Sam.\"}\n"
        "reply: I added the line.\n");
    ASSERT_TRUE(std::holds_alternative<ModelScript>(read));
    const auto model = scriptedModel(std::get<ModelScript>(read));
    LiveRound round(model, {}, "editor", nullptr, [](Coordinator::LiveSetup& setup) {
        setup.settings->watchScreen = true;
        setup.settings->readPictures = false;
    });
    round.coordinator->start();
    // The task's first look starts the screen's frames.
    const auto record = round.ask("add a line");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, ToviAgent::TaskState::done);
    std::string sent;
    for (const auto& request : model->requests())
        for (const auto& message : request.messages)
            for (const auto& part : message.parts)
                if (const auto* result = std::get_if<ToviCore::LLMPart::ToolResult>(&part.value))
                    sent += result->text + "\n";
    EXPECT_NE(sent.find("pixels changed"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("changes are unknown"), std::string::npos) << sent;
}

// The recogniser's words name the installed apps the index holds, not
// only those that run: an app that quit is still named.
TEST(CoordinatorLive, TheListenersWordsNameTheInstalledApps) {
    LiveRound live(nullptr);
    live.coordinator->start();
    live.main.runUntilIdle();
    ASSERT_TRUE(ToviAct::AppIndex::shared().waitUntilIdle(60));
    live.sim.apply(ToviSim::Effect::quitApp("settings"));
    const auto feed = VocabularyFeed::current().get();
    ASSERT_NE(feed, nullptr) << "the running app feeds its listener";
    const auto words = feed->words();
    EXPECT_NE(std::find(words.begin(), words.end(), "System Settings"), words.end());
}

// The demo model only waits: its task's row is not shown as done with a
// green check, as its reply says, while a scripted task that did its work is.
TEST(CoordinatorLive, ARequestTheDemoModelAnsweredIsNotShownAsDone) {
    LiveRound live(DemoBackend::make());
    const auto record = live.ask("hello");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->reply, DemoBackend::sentence);
    live.main.runUntilIdle();
    ASSERT_FALSE(live.model->tasks().empty());
    EXPECT_TRUE(live.model->tasks().back().demoOnly);
    const auto kept = live.coordinator->system()->historyStore()->list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(TaskRows::uiTask(kept.front()).demoOnly) << "the row read back from the history says so too";

    const auto script = libraryScript("settings", "set the output volume to 80");
    ASSERT_TRUE(script);
    LiveRound scripted(scriptedModel(*script));
    ASSERT_TRUE(scripted.ask("set the output volume to 80"));
    scripted.main.runUntilIdle();
    ASSERT_FALSE(scripted.model->tasks().empty());
    EXPECT_FALSE(scripted.model->tasks().back().demoOnly);
}

}  // namespace
}  // namespace ToviKit
